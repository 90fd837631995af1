/*
 * Builds four buttons at fixed places, then shows, hides and resizes them to fit a user.
 * cardBottomViewInfo stores the user, sets the buttons' states and passes the follow button's
 * target frame and the bell's transform to an animation, whose completion decides whether the bell
 * stays visible. Taps go to a weakly held delegate. The bell's tap and showPopTip share one tip
 * label and one timer that hides it.
 */
#include "profile/card/KWLProfileCardBottomView.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "models/profile/KWLFollowshipSetting.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "profile/card/KWLFollowButton.h"

namespace {
constexpr double kTipSeconds = 2;
constexpr double kTipPadding = 8;
}  // namespace

KWLProfileCardBottomView::KWLProfileCardBottomView(const ui::Rect& frame) : ui::View(frame) {
  const double w = frame.width();
  auto divider = std::make_shared<ui::View>(ui::Rect{0, 0, w, 0.5});
  divider->setBackgroundColor(KWLConfig::divideLineColor());
  addSubview(divider);

  sendMessageButton_ = std::make_shared<ui::Button>(ui::Rect{10, 8.5, 40, 40});
  sendMessageButton_->setBackgroundColor(KWLConfig::defaultWhiteColor());
  sendMessageButton_->setImage(ui::Image::named("profilecard_message"));
  sendMessageButton_->setAccessibilityIdentifier("profilecard.message");
  sendMessageButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (auto d = delegate_.lock()) d->cardBottomSendMessageAction(*sendMessageButton_);
  });
  addSubview(sendMessageButton_);

  notificationButton_ = std::make_shared<ui::Button>(ui::Rect{w - 50, 8.5, 40, 40});
  notificationButton_->setBackgroundColor(KWLConfig::defaultWhiteColor());
  notificationButton_->setImage(ui::Image::named("profilecard_notification_normal"));
  notificationButton_->setImage(ui::Image::named("profilecard_notification_selected"), ui::ControlStates::Selected);
  notificationButton_->setAccessibilityIdentifier("profilecard.notification");
  notificationButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    // The tip tells the state the tap switches to.
    showTip(KWLUtility::KWLLocalizedString(notificationButton_->isSelected() ? "通知开启" : "通知关闭"));
    // Runs after the tip text is chosen: a delegate that flips the bell's selection first would
    // reverse the text.
    if (auto d = delegate_.lock()) d->cardBottomNotificationAction(*notificationButton_);
  });
  addSubview(notificationButton_);

  followingButton_ = std::make_shared<KWLFollowButton>();
  // Covers the message button and the bell until cardBottomViewInfo narrows it, as it is added
  // after them.
  followingButton_->setFrame({10, 8.5, w - 20, 40});
  followingButton_->setAccessibilityIdentifier("profilecard.follow");
  followingButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (auto d = delegate_.lock()) d->cardBottomFollowingAction(*followingButton_);
  });
  addSubview(followingButton_);

  // Fits between the message button, which ends at 50, and the bell, which starts at w - 50, with
  // 3 points free on each side.
  blockingButton_ = std::make_shared<ui::Button>(ui::Rect{53, 8.5, w - 106, 40});
  blockingButton_->setBackgroundColor(ui::Color::clearColor());
  blockingButton_->layer().setCornerRadius(4);
  blockingButton_->layer().setBorderWidth(1);
  blockingButton_->layer().setBorderColor(KWLConfig::defaultTintColor());
  blockingButton_->setClipsToBounds(true);
  blockingButton_->setTitle(KWLUtility::KWLLocalizedString("已加入黑名单"));
  blockingButton_->setTitleColor(KWLConfig::defaultTintColor());
  blockingButton_->titleLabel().setFont(KWLConfig::baseFontWithSize(12, KWLConfig::fontWeight("Regular")));
  blockingButton_->setHidden(true);
  blockingButton_->setAccessibilityIdentifier("profilecard.blocking");
  blockingButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (auto d = delegate_.lock()) d->cardBottomSettingAction(*blockingButton_);
  });
  addSubview(blockingButton_);
}

// No user yet, or a user whose follow flag is unset, counts as not followed.
bool KWLProfileCardBottomView::userFollowed() const { return user_ && user_->isFollowing().value_or(false); }

void KWLProfileCardBottomView::cardBottomViewInfo(const std::shared_ptr<KWLUser>& user, bool showMessageButton) {
  if (!user) return;
  user_ = user;
  followingButton_->setIsFollowing(userFollowed());
  const bool blocking = user->isBlocking().value_or(false);
  blockingButton_->setHidden(!blocking);
  followingButton_->setHidden(blocking);
  // Shown in both cases so that the bell can be seen sliding; the animation's completion hides it
  // again for a user who is not followed.
  notificationButton_->setHidden(false);
  const auto& setting = user->followshipSetting();
  notificationButton_->setSelected(setting && setting->noDisturb().value_or(false));
  sendMessageButton_->setHidden(!showMessageButton);

  const double w = bounds().width();
  const bool followed = userFollowed();
  const double x = showMessageButton ? 60 : 10;
  // The right edge stops 10 points before the bell when followed, else 10 points before the bar's
  // end. With w = 375 and the message button shown, that is 60 to 315 or 60 to 365; without it, 10
  // to 315 or 10 to 365.
  const double width = showMessageButton ? (followed ? w - 120 : w - 70) : (followed ? w - 70 : w - 20);
  // For a user who is not followed the bell moves 50 points left, under the widened follow button,
  // which lies above it.
  animationWithFollowButtonFrame({x, 8.5, width, 40}, followed ? ui::AffineTransform::identity()
                                                               : ui::AffineTransform::translation(-50, 0));
  if (followed) showPopTip();
}

void KWLProfileCardBottomView::animationWithFollowButtonFrame(const ui::Rect& frame,
                                                              const ui::AffineTransform& transform) {
  std::weak_ptr<ui::View> weak = notificationButton_;
  auto user = user_;
  // The animations block takes frame and transform by reference, so it has to run before this
  // method returns. The completion comes later and therefore holds its own user pointer and only a
  // weak bell.
  ui::View::animate(
      0.25,
      [&] {
        followingButton_->setFrame(frame);
        notificationButton_->setTransform(transform);
      },
      [weak, user](bool) {
        // The follow flag is read when the animation ends, so a change made during the slide
        // counts.
        if (auto bell = weak.lock()) bell->setHidden(!(user && user->isFollowing().value_or(false)));
      });
}

void KWLProfileCardBottomView::showPopTip() {
  // Names the state the bell is in now, while the bell's tap names the state to come, so the two
  // texts are the other way round there.
  showTip(KWLUtility::KWLLocalizedString(notificationButton_->isSelected() ? "通知关闭" : "通知开启"));
}

void KWLProfileCardBottomView::showTip(const std::string& text) {
  if (!popTip_) {
    popTip_ = std::make_shared<ui::Label>();
    popTip_->setFont(KWLConfig::baseRegularFontWithSize(14));
    popTip_->setTextColor(KWLConfig::defaultWhiteColor());
    popTip_->setBackgroundColor(ui::Color::rgb255(38, 39, 40, 0.8));
    popTip_->setTextAlignment(ui::TextAlignment::Center);
    popTip_->layer().setCornerRadius(8);
    popTip_->setClipsToBounds(true);
    popTip_->setUserInteractionEnabled(false);
    popTip_->setAccessibilityIdentifier("profilecard.poptip");
  }
  popTip_->setText(text);
  const double w = bounds().width();
  const auto size = popTip_->sizeThatFits({w - 20, 100});
  // A text 60 points wide gives a tip of 76; a long text is capped at w - 20.
  const double tipWidth = std::min(w - 20, size.width + 2 * kTipPadding);
  const double tipHeight = size.height + 2 * kTipPadding;
  // Above the bell where it stands now, kept inside the bar's width.
  const ui::Rect bell = notificationButton_->frame();
  // Centred on the bell unless that passes the right margin: with w = 375 and a tip of 120, the
  // centred x of 285 becomes 252. The inner max keeps the upper bound from falling below 3, which
  // std::clamp requires.
  const double x = std::clamp(bell.midX() - tipWidth / 2, 3.0, std::max(3.0, w - 3 - tipWidth));
  // The tip lies outside the bar's own bounds: a height of 36 gives y = 8.5 - 3 - 36 = -30.5. The
  // bar must therefore not clip its subviews.
  popTip_->setFrame({x, bell.minY() - 3 - tipHeight, tipWidth, tipHeight});
  if (popTip_->superview() != this) addSubview(popTip_);
  popTip_->setHidden(false);
  // Without this the timer of an earlier tip would hide the new one too soon.
  if (tipTimer_) tipTimer_->invalidate();
  std::weak_ptr<ui::Label> weak = popTip_;
  tipTimer_ = foundation::afterSeconds(kTipSeconds, [weak] {
    if (auto tip = weak.lock()) tip->setHidden(true);
  });
}

void KWLProfileCardBottomView::removePopTip() {
  // Dropping the label as well as the timer makes popTip() return null, and the next showTip
  // builds a new label.
  if (tipTimer_) tipTimer_->invalidate();
  tipTimer_.reset();
  if (popTip_) popTip_->removeFromSuperview();
  popTip_.reset();
}
