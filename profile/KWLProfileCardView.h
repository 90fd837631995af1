#pragma once
// The pop-up profile card of a user over the current screen. Main queue.
#include <functional>
#include <memory>

#include "platform/ui/View.h"

class KWLUser;

class KWLProfileCardView : public ui::View {
 public:
  static void showProfileCardWithUser(std::shared_ptr<KWLUser> user, std::function<void()> completion);
  // The card on screen, or null.
  static std::shared_ptr<KWLProfileCardView> current();
  void dismiss();

  const std::shared_ptr<KWLUser>& user() const { return user_; }

  KWLProfileCardView();

 private:
  std::shared_ptr<KWLUser> user_;
};
