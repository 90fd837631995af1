/*
 * Builds the bar's controls once, at frames taken from the width given to the constructor, and
 * fills them for a user in cardTopViewInfo(). That call also works out the name's frame again from
 * the current width, while the other controls keep the frames they were built with. Taps go to the
 * weakly held delegate and do nothing once it is gone.
 */
#include "profile/card/KWLProfileCardTopView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"

KWLProfileCardTopView::KWLProfileCardTopView(const ui::Rect& frame) : ui::View(frame) {
  const double w = frame.width();
  // Starts disabled and fires only after cardTopViewTouchEnable(true), so an ordinary touch on the
  // bar does not ask the delegate to hide the lists.
  tableViewHideTap_ = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
    if (auto d = delegate_.lock()) d->topHideTableView();
  });
  tableViewHideTap_->setEnabled(false);
  addGestureRecognizer(tableViewHideTap_);

  settingButton_ = std::make_shared<ui::Button>(ui::Rect{0, 3, 44, 44});
  settingButton_->setImage(ui::Image::named("profilecard_option"));
  settingButton_->setAccessibilityIdentifier("profilecard.setting");
  // Captures a plain this: the view owns the button and the button owns the callback, so a
  // shared_ptr to the view here would form a cycle and keep it alive.
  settingButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (auto d = delegate_.lock()) d->topSettingAction(*settingButton_);
  });
  addSubview(settingButton_);

  closeButton_ = std::make_shared<ui::Button>(ui::Rect{w - 44, 3, 44, 44});
  closeButton_->setImage(ui::Image::named("record_close"));
  closeButton_->setAccessibilityIdentifier("profilecard.close");
  closeButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (auto d = delegate_.lock()) d->topCloseAction(*closeButton_);
  });
  addSubview(closeButton_);

  usernameLabel_ = std::make_shared<ui::Label>(ui::Rect{50, 10, w - 100, 16});
  usernameLabel_->setFont(KWLConfig::baseFontWithSize(16, KWLConfig::fontWeight("Regular")));
  usernameLabel_->setTextAlignment(ui::TextAlignment::Center);
  usernameLabel_->setTextColor(ui::Color::rgb255(74, 74, 74));
  addSubview(usernameLabel_);

  // Centred on y = 38, so it spans 30.5 to 45.5, below the name's 10 to 26. With interaction off
  // it only displays the heart and the number.
  loveButton_ = std::make_shared<ui::Button>(ui::Rect{w / 2 - 50, 38 - 7.5, 100, 15});
  loveButton_->setUserInteractionEnabled(false);
  loveButton_->titleLabel().setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")));
  loveButton_->setTitleColor(KWLConfig::defaultTintColor());
  loveButton_->setImage(ui::Image::named("heart_like_icon"));
  loveButton_->setImageEdgeInsets({0, 0, 0, 5});
  loveButton_->setTitleEdgeInsets({0, 5, 0, 0});
  addSubview(loveButton_);

  auto divider = std::make_shared<ui::View>(ui::Rect{0, 49.5, w, 0.5});
  divider->setBackgroundColor(KWLConfig::divideLineColor());
  addSubview(divider);
}

void KWLProfileCardTopView::cardTopViewInfo(const std::shared_ptr<KWLUser>& user) {
  // A null user leaves the bar showing what it showed before.
  if (!user) return;
  const double w = bounds().width();
  const std::int64_t likes = user->likeReceivedNumber().value_or(0);
  // A missing count is treated as 0. Without likes the name drops from y = 10 to 18, which puts
  // its middle at 26, near the centre of the 50-point bar, now that nothing is shown under it.
  if (likes < 1) {
    loveButton_->setHidden(true);
    usernameLabel_->setFrame({40, 18, w - 80, 16});
  } else {
    loveButton_->setHidden(false);
    loveButton_->setTitle(KWLUtility::numberConversion(likes));
    usernameLabel_->setFrame({40, 10, w - 80, 16});
  }
  auto name = KWLUtility::getLabelAttributedText(user, 18, KWLConfig::baseFontWithSize(16, KWLConfig::fontWeight("Regular")),
                                                 KWLConfig::liveTitleColor(), {0, -3, 15, 15},
                                                 ui::TextAlignment::Center, true);
  // Always set, so a user without a name never keeps the previous user's.
  usernameLabel_->setAttributedText(name ? std::move(name) : std::optional<ui::AttributedString>(ui::AttributedString()));
  // Cutting in the middle keeps both the start and the end of a long name readable.
  usernameLabel_->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
  const auto me = KWLUtility::currentUserId();
  // Hidden on the signed-in user's own card. The check of me matters when there is no current user
  // ID: a missing user ID could otherwise match it and hide the button.
  settingButton_->setHidden(me && user->userID() == me);
}

void KWLProfileCardTopView::cardTopViewTouchEnable(bool enabled) { tableViewHideTap_->setEnabled(enabled); }
