#pragma once
// What the one-field editor tells its opener after a save the server accepted: the
// signed-in user read again. The opener adopts it as the current user. Main queue only.
#include <memory>

class KWLUser;

class KWLProfileUpdateDelegate {
 public:
  virtual ~KWLProfileUpdateDelegate() = default;
  virtual void updateMeWithUser(const std::shared_ptr<KWLUser>& user) = 0;
};
