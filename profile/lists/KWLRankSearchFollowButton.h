#pragma once
// The small follow button of user rows: "已关注" in grey while `following`, "关注他" in the
// tint colour otherwise. Callers size it and handle its taps. Main queue only.
#include "platform/ui/Button.h"

class KWLRankSearchFollowButton : public ui::Button {
 public:
  KWLRankSearchFollowButton();
  bool following() const { return following_; }
  void setFollowing(bool following);

 private:
  void applyLook();
  bool following_ = false;
};
