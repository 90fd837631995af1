/*
 * Shows a friend view model in a row and turns taps into its requests. setViewModel() paints the
 * fixed values once and hooks onChange, which leads to bindState() for the parts that change
 * later. Taps open a sheet whose callback calls the view model; the reply comes back through
 * onChange and then through the completion passed in. place() holds the whole geometry and serves
 * both live layout and the shared measuring row, so heights and frames come from the same numbers.
 */
#include "profile/lists/KWLFriendCell.h"

#include <algorithm>
#include <cmath>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "profile/lists/KWLFriendCellViewModel.h"
#include "profile/lists/KWLRankSearchFollowButton.h"
#include "settings/KWLAuthorizationView.h"

namespace {
std::string text(const char* key) { return KWLUtility::KWLLocalizedString(key); }
constexpr const char* kAppSettingsURL = "app-settings:";
}  // namespace

KWLFriendCell::KWLFriendCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
  setupContent();
}

void KWLFriendCell::setupContent() {
  auto& content = contentView();
  avatarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{13, 9, 40, 40});
  avatarImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  avatarImageView_->layer().setCornerRadius(20);
  avatarImageView_->setClipsToBounds(true);
  content.addSubview(avatarImageView_);
  nameLabel_ = std::make_shared<ui::Label>();
  nameLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  nameLabel_->setTextColor(KWLConfig::liveTitleColor());
  content.addSubview(nameLabel_);
  slugLabel_ = std::make_shared<ui::Label>();
  slugLabel_->setFont(KWLConfig::baseRegularFontWithSize(10));
  slugLabel_->setTextColor(KWLConfig::liveTitleColor());
  content.addSubview(slugLabel_);
  likeCountLabel_ = std::make_shared<ui::Label>();
  likeCountLabel_->setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Medium")));
  likeCountLabel_->setTextColor(KWLConfig::fieldLabelColor());
  content.addSubview(likeCountLabel_);
  bioLabel_ = std::make_shared<ui::Label>();
  bioLabel_->setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")));
  bioLabel_->setTextColor(KWLConfig::fieldLabelColor());
  bioLabel_->setNumberOfLines(2);
  bioLabel_->setLineBreakMode(ui::LineBreakMode::TruncatingTail);
  bioLabel_->setPreferredMaxLayoutWidth(ui::Screen::main().bounds().width() - 186);
  content.addSubview(bioLabel_);
  notificationBtn_ = std::make_shared<ui::Button>();
  notificationBtn_->setImage(ui::Image::named("profile_notification_btn_enable"));
  // The selected state carries the disabled picture, which is why bindState() selects the bell
  // when notices are off.
  notificationBtn_->setImage(ui::Image::named("profile_notification_btn_disable"), ui::ControlStates::Selected);
  // Stays hidden until setViewModel() knows whether the user is followed and the list allows the
  // bell.
  notificationBtn_->setHidden(true);
  notificationBtn_->setAccessibilityIdentifier("friendcell.notification");
  notificationBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { notificationTapped(); });
  content.addSubview(notificationBtn_);
  followBtn_ = std::make_shared<KWLRankSearchFollowButton>();
  followBtn_->setAccessibilityIdentifier("friendcell.follow");
  followBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { followTapped(); });
  content.addSubview(followBtn_);
  lineView_ = std::make_shared<ui::View>();
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  content.addSubview(lineView_);
}

// The row's constraints, solved: the lines stack under the name, each as high as its text
// (an empty line takes no height), and the bio ends 12 points above the row's bottom.
double KWLFriendCell::place(double width) {
  const ui::Rect follow{width - 15 - 68, 16, 68, 28};
  followBtn_->setFrame(follow);
  const ui::Rect bell{follow.minX() - 50, follow.midY() - 25, 50, 50};
  notificationBtn_->setFrame(bell);
  const double left = 13 + 40 + 10;
  const double right = bell.minX();
  const double lineWidth = std::max(0.0, right - left);
  nameLabel_->setFrame({left, 15, lineWidth, 17});
  // Rounds up so that a fractional text height, say 11.3, gets 12 whole points and is not cut; 1e6
  // stands for unlimited height.
  const auto heightOf = [&](ui::Label& label, double w) { return std::ceil(label.sizeThatFits({w, 1e6}).height); };
  const double slugH = slugLabel_->text().empty() ? 0 : heightOf(*slugLabel_, lineWidth);
  slugLabel_->setFrame({left, 15 + 17 + 3, lineWidth, slugH});
  // The gaps remain when a line is empty. With no slug, likes or bio the tops are 35, 40 and 45,
  // and the row is 57 high; with heights 12, 12 and 24 they are 35, 52 and 69, and the row is 105.
  const double likeTop = slugLabel_->frame().maxY() + 5;
  const double likeH = likeCountLabel_->text().empty() ? 0 : heightOf(*likeCountLabel_, lineWidth);
  likeCountLabel_->setFrame({left, likeTop, lineWidth, likeH});
  const double bioTop = likeCountLabel_->frame().maxY() + 5;
  const double bioH = bioLabel_->text().empty() ? 0 : heightOf(*bioLabel_, lineWidth);
  bioLabel_->setFrame({left, bioTop, lineWidth, bioH});
  lineView_->setFrame({left, 0, std::max(0.0, width - left), 0.5});
  return bioTop + bioH + 12;
}

void KWLFriendCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  // The height is ignored here. cellHeightWithViewModel() measures at the screen's width, so the
  // cached height fits only rows that are equally wide.
  place(contentView().bounds().width());
}

double KWLFriendCell::cellHeightWithViewModel(KWLFriendCellViewModel& viewModel) {
  // A height near zero means not measured yet; place() returns at least 57, so a measured row is
  // never mistaken for one. The cached value is not recomputed when the width changes.
  if (std::fabs(viewModel.cellHeight()) < 1.0 / (1 << 23)) {
    // One row is built on first use and kept for the life of the process. No shared_ptr owns it,
    // so the weak pointer setViewModel() takes from it is empty.
    static auto* measuring = new KWLFriendCell("");
    // The measuring row must not keep the view model (it belongs to the list's row).
    auto borrowed = std::shared_ptr<KWLFriendCellViewModel>(std::shared_ptr<KWLFriendCellViewModel>(), &viewModel);
    measuring->setViewModel(borrowed);
    viewModel.setCellHeight(measuring->place(ui::Screen::main().bounds().width()));
    // The borrowed pointer does not keep the model alive. Left in place, it would dangle, and the
    // next setViewModel() would write to a model that may be destroyed.
    measuring->viewModel_.reset();
    // Drops the callback that measuring installed, which could reach no row. A visible row's
    // callback would go too, so measure before binding the model to a row.
    viewModel.onChange = nullptr;
  }
  return viewModel.cellHeight();
}

void KWLFriendCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  notificationBtn_->setHidden(true);
  // Undoes a hide made through lineView(), so it does not carry over to the next user.
  lineView_->setHidden(false);
}

void KWLFriendCell::setViewModel(std::shared_ptr<KWLFriendCellViewModel> viewModel) {
  // Stops the replaced model from calling back into a row that no longer shows it.
  if (viewModel_ && viewModel_ != viewModel) viewModel_->onChange = nullptr;
  if (!viewModel) return;
  viewModel_ = std::move(viewModel);
  avatarImageView_->setImageWithURL(viewModel_->avatarURL(), ui::Image::named("default_user_icon"));
  likeCountLabel_->setAttributedText(viewModel_->attributedLike());
  if (!viewModel_->attributedLike()) likeCountLabel_->setText("");
  slugLabel_->setAttributedText(viewModel_->attributedSlug());
  if (!viewModel_->attributedSlug()) slugLabel_->setText("");
  // A user without a name clears the line rather than keep the last row's name.
  if (viewModel_->attributedUsername() && !viewModel_->attributedUsername()->empty()) {
    nameLabel_->setAttributedText(viewModel_->attributedUsername());
  } else {
    nameLabel_->setAttributedText(std::nullopt);
    nameLabel_->setText(viewModel_->username());
  }
  // The view model styles either the bio or the name. Without a bio this line is emptied, and
  // place() then gives it no height.
  if (viewModel_->attributedBio() && !viewModel_->attributedBio()->empty()) {
    bioLabel_->setAttributedText(viewModel_->attributedBio());
  } else {
    bioLabel_->setAttributedText(std::nullopt);
    bioLabel_->setText("");
  }
  followBtn_->setHidden(viewModel_->isHideFollowBtn());
  notificationBtn_->setHidden(viewModel_->isHideNotificationBtn());
  // The view model can outlive the row (a request's reply holds it): it reaches the row
  // only while the row is alive and still shows it.
  std::weak_ptr<ui::Responder> weakSelf = weak_from_this();
  // The callback is stored in the model itself, so a strong capture would keep the model alive for
  // good.
  std::weak_ptr<KWLFriendCellViewModel> weakModel = viewModel_;
  viewModel_->onChange = [weakSelf, weakModel] {
    auto self = std::static_pointer_cast<KWLFriendCell>(weakSelf.lock());
    if (self && self->viewModel_ == weakModel.lock()) self->bindState();
  };
  bindState();
  setNeedsLayout();
}

// Updates the button and the bell's picture only; whether the bell is visible is settled by
// setViewModel() and by the completion in followTapped().
void KWLFriendCell::bindState() {
  if (!viewModel_) return;
  followBtn_->setFollowing(viewModel_->isFollowing());
  notificationBtn_->setSelected(viewModel_->notNotification());
}

void KWLFriendCell::followTapped() {
  // The sheet keeps this model, so a choice made after the row was recycled still applies to the
  // user who was tapped.
  auto model = viewModel_;
  if (!model) return;
  std::weak_ptr<ui::View> weakSelf = std::static_pointer_cast<ui::View>(shared_from_this());
  // Runs after success and failure alike, and reads the state anew: an accepted follow reveals the
  // bell, an accepted unfollow hides it, a refusal leaves it as it was.
  const auto done = [weakSelf, model] {
    auto self = std::static_pointer_cast<KWLFriendCell>(weakSelf.lock());
    if (self && self->viewModel_ == model) self->notificationBtn_->setHidden(model->isHideNotificationBtn());
  };
  if (model->isFollowing()) {
    sheet_ = ui::AlertView::actionSheet("", {}, text("取消"), std::nullopt, {text("停止关注该用户")});
    sheet_->onClick = [model, done](ui::AlertView&, long index) {
      if (index == 0) model->toggleFollowStatusWithNoDisturb(false, done);
    };
  } else {
    sheet_ = ui::AlertView::actionSheet("", {}, text("取消"), std::nullopt, {text("直播时提醒我"), text("直播时不提醒我")});
    sheet_->onClick = [model, done](ui::AlertView&, long index) {
      if (index == 0 || index == 1) model->toggleFollowStatusWithNoDisturb(index == 1, done);
    };
  }
  sheet_->show();
}

void KWLFriendCell::notificationTapped() {
  auto model = viewModel_;
  if (!model) return;
  // A true result leads to the push instructions instead of the choice, and no request is made.
  if (KWLAuthorizationView::checkAuthorizationInfo(1)) {
    sheet_ = ui::AlertView::alert(text("如何启用推送"), text("点击【去设置】，找到【通知】，打开所有权限即可"), {},
                                  text("取消"), {text("去设置")});
    sheet_->onClick = [](ui::AlertView&, long index) {
      if (index == 1) ui::Application::shared().openURL(kAppSettingsURL);
    };
    sheet_->show();
    return;
  }
  // The view model does not refuse overlapping notification requests, so the bell is locked from
  // here until the sheet is dismissed or the request ends. Every way out must call enable, or the
  // bell stays dead.
  notificationBtn_->setUserInteractionEnabled(false);
  std::weak_ptr<ui::Button> bell = notificationBtn_;
  const auto enable = [bell] {
    if (auto b = bell.lock()) b->setUserInteractionEnabled(true);
  };
  sheet_ = ui::AlertView::actionSheet("", {}, text("取消"), std::nullopt, {text("直播时提醒我"), text("直播时不提醒我")});
  sheet_->onClick = [model, enable](ui::AlertView&, long index) {
    if (index == 0 || index == 1) {
      model->toggleNotificationStatusWithNoDisturb(index == 1, enable);
    } else {
      // A dismissed sheet sends nothing, so no completion would unlock the bell.
      enable();
    }
  };
  sheet_->show();
}
