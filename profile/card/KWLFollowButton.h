#pragma once
// The profile card's large follow button: "已关注" on the tint colour while the user is
// followed, "关注他" framed in the tint colour otherwise. Main queue only.
#include "platform/ui/Button.h"

class KWLFollowButton : public ui::Button {
 public:
  KWLFollowButton();
  bool isFollowing() const { return isFollowing_; }
  void setIsFollowing(bool following);

 private:
  void applyLook();
  bool isFollowing_ = false;
};
