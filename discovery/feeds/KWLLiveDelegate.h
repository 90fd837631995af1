#pragma once
// Optional callbacks between screens. Every operation has an empty default: a screen that
// does not answer one is simply not told. Main thread only.
#include <memory>
#include <string>

class KWLUser;

class KWLLiveDelegate {
 public:
  virtual ~KWLLiveDelegate() = default;
  virtual void updateMeWithUser(const std::shared_ptr<KWLUser>&) {}
  virtual void updateGroupnameWith(const std::string&) {}
};
