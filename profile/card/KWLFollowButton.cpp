/*
 * Styles the button once, then swaps title, image and colours between two looks. The constructor
 * ends by applying the unfollowed look, because setIsFollowing returns early when the flag does
 * not change.
 */
#include "profile/card/KWLFollowButton.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

KWLFollowButton::KWLFollowButton() {
  titleLabel().setFont(KWLConfig::baseFontWithSize(12, KWLConfig::fontWeight("Regular")));
  layer().setCornerRadius(4);
  layer().setBorderWidth(1);
  setClipsToBounds(true);
  // Opposite left and right insets shift the image 1.5 points left and the title 1.5 points right,
  // which opens 3 points between them.
  setImageEdgeInsets({0, -1.5, 0, 1.5});
  setTitleEdgeInsets({0, 1.5, 0, -1.5});
  applyLook();
}

void KWLFollowButton::setIsFollowing(bool following) {
  if (following == isFollowing_) return;
  isFollowing_ = following;
  applyLook();
}

void KWLFollowButton::applyLook() {
  if (isFollowing_) {
    setTitle(KWLUtility::KWLLocalizedString("已关注"));
    setImage(ui::Image::named("profilecard_following"));
    setTitleColor(KWLConfig::defaultWhiteColor());
    setBackgroundColor(KWLConfig::defaultTintColor());
  } else {
    setTitle(KWLUtility::KWLLocalizedString("关注他"));
    setImage(ui::Image::named("profile_follow_btn_big"));
    setTitleColor(KWLConfig::defaultTintColor());
    setBackgroundColor(KWLConfig::defaultWhiteColor());
  }
  layer().setBorderColor(KWLConfig::defaultTintColor());
}
