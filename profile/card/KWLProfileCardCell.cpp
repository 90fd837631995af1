/*
 * Creates a row's views once and refills them whenever a view model is set. setViewModel writes
 * the values that stay fixed for that view model, while the follow state and the no-disturb flag
 * go through bindState, which runs again from onChange after a request succeeds. A tap on the
 * follow button goes to the view model, whose success callback posts the change for other parts of
 * the profile.
 */
#include "profile/card/KWLProfileCardCell.h"

#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "profile/KWLProfileNotifications.h"
#include "profile/card/KWLProfileCardCellViewModel.h"
#include "profile/lists/KWLRankSearchFollowButton.h"

KWLProfileCardCell::KWLProfileCardCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  setup();
}

void KWLProfileCardCell::setup() {
  auto& content = contentView();
  avatar_ = std::make_shared<ui::ImageView>(ui::Rect{10, 10, 32, 32});
  avatar_->setContentMode(ui::ContentMode::ScaleAspectFill);
  avatar_->layer().setCornerRadius(16);
  avatar_->setClipsToBounds(true);
  content.addSubview(avatar_);
  liveBadge_ = std::make_shared<ui::ImageView>(ui::Image::named("rank_user_live"));
  content.addSubview(liveBadge_);
  followBtn_ = std::make_shared<KWLRankSearchFollowButton>();
  followBtn_->setAccessibilityIdentifier("profilecard.cell.follow");
  followBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { followTapped(); });
  content.addSubview(followBtn_);
  notificationButton_ = std::make_shared<ui::Button>();
  notificationButton_->setImage(ui::Image::named("profile_notification_btn_enable"));
  notificationButton_->setImage(ui::Image::named("profile_notification_btn_disable"), ui::ControlStates::Selected);
  // The bell in a row only displays the state; it takes no taps.
  notificationButton_->setUserInteractionEnabled(false);
  content.addSubview(notificationButton_);
  userNameLabel_ = std::make_shared<ui::Label>();
  userNameLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  userNameLabel_->setTextColor(KWLConfig::liveTitleColor());
  content.addSubview(userNameLabel_);
  lineView_ = std::make_shared<ui::View>();
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  content.addSubview(lineView_);
}

// The row's constraints, solved against the content view.
void KWLProfileCardCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto b = contentView().bounds();
  // Centred under the avatar, whose middle is at x = 26, and overlapping its bottom edge at 42 by
  // 2 points.
  liveBadge_->setFrame({10 + 16 - 14, 42 - 2, 28, 10});
  // Placed from the right edge inwards: in a row 375 wide and 52 high the button starts at x =
  // 305, the bell at 279, and the name gets 279 - 8 - 52 = 219 points.
  const ui::Rect follow{b.width() - 10 - 60, (b.height() - 28) / 2, 60, 28};
  followBtn_->setFrame(follow);
  const ui::Rect bell{follow.minX() - 8 - 18, follow.midY() - 8.5, 18, 17};
  notificationButton_->setFrame(bell);
  // The max keeps the width from going negative in a very narrow row.
  userNameLabel_->setFrame({52, 16, std::max(0.0, bell.minX() - 8 - 52), 20});
  lineView_->setFrame({52, b.height() - 0.5, b.width() - 52, 0.5});
}

void KWLProfileCardCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  // Callers can hide the line through lineView(), and setViewModel does not touch it, so it has to
  // be restored here.
  lineView_->setHidden(false);
}

void KWLProfileCardCell::setViewModel(std::shared_ptr<KWLProfileCardCellViewModel> viewModel) {
  // The old view model may live on after this row leaves it, so its callback is detached before
  // the pointer is replaced.
  if (viewModel_) viewModel_->onChange = nullptr;
  if (!viewModel) return;
  viewModel_ = std::move(viewModel);
  followBtn_->setHidden(viewModel_->hideFollowBtn());
  avatar_->setImageWithURL(viewModel_->avatarURL(), ui::Image::named("default_user_icon"));
  // A user without a name clears the label rather than keep the last row's name.
  if (viewModel_->attributedUsername() && !viewModel_->attributedUsername()->empty()) {
    userNameLabel_->setAttributedText(viewModel_->attributedUsername());
  } else {
    // A user with a bio also comes here, since the view model then fills only the plain name.
    userNameLabel_->setAttributedText(std::nullopt);
    userNameLabel_->setText(viewModel_->username());
  }
  liveBadge_->setHidden(!viewModel_->isLive());
  viewModel_->onChange = [this] { bindState(); };
  // onChange reports later changes only, so the first state is bound by hand.
  bindState();
}

void KWLProfileCardCell::bindState() {
  if (!viewModel_) return;
  followBtn_->setFollowing(viewModel_->isFollowing());
  notificationButton_->setHidden(!viewModel_->isFollowing());
  notificationButton_->setSelected(viewModel_->noDisturb());
}

void KWLProfileCardCell::followTapped() {
  if (!viewModel_) return;
  // Unfollowing stores "no notifications"; a new follow from a row has them on.
  viewModel_->toggleFollowStatusWithNoDisturb(viewModel_->isFollowing(), [](bool following) {
    // This callback captures nothing of the cell, so the notification goes out even if the row was
    // reused or destroyed before the reply. After a failed request it does not run.
    foundation::NotificationCenter::defaultCenter().post(KWLProfileCardCellFollowChangeNotification, nullptr,
                                                         foundation::Value{{"following", following}});
  });
}
