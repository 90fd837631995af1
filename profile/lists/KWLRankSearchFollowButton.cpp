/*
 * Draws one of two looks for a follow button, with title, icon, text colour and border colour all
 * chosen from a single flag in one place.
 */
#include "profile/lists/KWLRankSearchFollowButton.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

KWLRankSearchFollowButton::KWLRankSearchFollowButton() {
  titleLabel().setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")));
  layer().setCornerRadius(4);
  layer().setBorderWidth(1);
  setClipsToBounds(true);
  setImageEdgeInsets({0, -2, 0, 2});
  setTitleEdgeInsets({0, 2, 0, 2});
  // Needed here because `setFollowing(false)` on a new button changes nothing and returns before
  // drawing, which would leave it without title or icon.
  applyLook();
}

void KWLRankSearchFollowButton::setFollowing(bool following) {
  if (following == following_) return;
  following_ = following;
  applyLook();
}

void KWLRankSearchFollowButton::applyLook() {
  const ui::Color color = following_ ? KWLConfig::defaultGrayColor() : KWLConfig::defaultTintColor();
  setTitle(KWLUtility::KWLLocalizedString(following_ ? "已关注" : "关注他"));
  setImage(ui::Image::named(following_ ? "profile_following_btn_small" : "profile_follow_btn_small"));
  setTitleColor(color);
  layer().setBorderColor(color);
}
