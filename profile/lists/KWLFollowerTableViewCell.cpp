/*
 * Fills one user row and runs its follow requests. Setting a user stores it, clears the busy flag
 * and repaints. A tap on the button goes through a sheet to send(), while addPeople() posts
 * directly. The two request paths share requesting_, so one blocks the other, and their replies
 * compare the captured user with user_ before touching the row, because the row may have been
 * recycled meanwhile.
 */
#include "profile/lists/KWLFollowerTableViewCell.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager+User.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "profile/lists/KWLRankSearchFollowButton.h"

namespace {
std::string text(const char* key) { return KWLUtility::KWLLocalizedString(key); }
}  // namespace

KWLFollowerTableViewCell::KWLFollowerTableViewCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  auto& content = contentView();
  avatar_ = std::make_shared<ui::ImageView>(ui::Rect{10, 10, 32, 32});
  avatar_->setContentMode(ui::ContentMode::ScaleAspectFill);
  // Half of the 32-point side, which makes the avatar a circle; clipping is needed for the image
  // to follow the rounded corners.
  avatar_->layer().setCornerRadius(16);
  avatar_->setClipsToBounds(true);
  content.addSubview(avatar_);
  userNameLabel_ = std::make_shared<ui::Label>();
  userNameLabel_->setFont(KWLConfig::baseBoldFontWithSize(14));
  userNameLabel_->setTextColor(KWLConfig::liveTitleColor());
  content.addSubview(userNameLabel_);
  addButton_ = std::make_shared<KWLRankSearchFollowButton>();
  addButton_->setAccessibilityIdentifier("followercell.follow");
  // Captures the raw pointer because shared_from_this() cannot be used in a constructor; a strong
  // capture would also make the row and its button own each other.
  addButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { followTapped(); });
  content.addSubview(addButton_);
  lineView_ = std::make_shared<ui::View>();
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  content.addSubview(lineView_);
}

void KWLFollowerTableViewCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto b = contentView().bounds();
  // In a row 375 wide and 52 high the button lies at x 297, y 12, and the name gets 297 - 10 - 52
  // = 235 points. On a very narrow row the name's width stops at zero instead of going negative.
  const ui::Rect button{b.width() - 10 - 68, (b.height() - 28) / 2, 68, 28};
  addButton_->setFrame(button);
  userNameLabel_->setFrame({52, 16, std::max(0.0, button.minX() - 10 - 52), 20});
  lineView_->setFrame({52, b.height() - 0.5, b.width() - 52, 0.5});
}

void KWLFollowerTableViewCell::setupFollowerCellWithUser(const std::shared_ptr<KWLUser>& user) {
  if (!user) return;
  user_ = user;
  // The flag belongs to the former user's request. That request's reply no longer matches user_
  // and would not clear it, so the new user's button would stay dead.
  requesting_ = false;
  bindModel();
}

void KWLFollowerTableViewCell::bindModel() {
  const auto me = KWLUtility::currentUserId();
  // Hidden only when both ids are known and equal, so a user without an id keeps the button.
  addButton_->setHidden(user_->userID() && me && *user_->userID() == *me);
  addButton_->setFollowing(user_->isFollowing().value_or(false));
  // addPeople() derives its request from the selection, so this must agree with the follow state.
  addButton_->setSelected(addButton_->following());
  avatar_->setImageWithURL(user_->avatarURL().value_or(""), ui::Image::named("default_user_icon"));
  auto name = KWLUtility::getLabelAttributedText(user_, 16, KWLConfig::baseBoldFontWithSize(14),
                                                 KWLConfig::liveTitleColor(), {0, -3, 15, 15}, ui::TextAlignment::Left,
                                                 true);
  userNameLabel_->setAttributedText(name);
  if (!name) userNameLabel_->setText("");
  setNeedsLayout();
}

void KWLFollowerTableViewCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  avatar_->setImage(nullptr);
  userNameLabel_->setAttributedText(std::nullopt);
  userNameLabel_->setText("");
  addButton_->setHidden(false);
}

void KWLFollowerTableViewCell::followTapped() {
  if (!user_ || requesting_) return;
  std::weak_ptr<KWLFollowerTableViewCell> weak =
      std::static_pointer_cast<KWLFollowerTableViewCell>(shared_from_this());
  if (user_->isFollowing().value_or(false)) {
    sheet_ = ui::AlertView::actionSheet("", {}, text("取消"), std::nullopt, {text("停止关注该用户")});
    sheet_->onClick = [weak](ui::AlertView&, long index) {
      // Index 0 is the sheet's single option; any other index closes it without a request.
      if (auto self = weak.lock(); self && index == 0) self->send(false, false);
    };
  } else {
    sheet_ = ui::AlertView::actionSheet("", {}, text("取消"), std::nullopt, {text("直播时提醒我"), text("直播时不提醒我")});
    sheet_->onClick = [weak](ui::AlertView&, long index) {
      // Index 0 follows with live notices (noDisturb false), index 1 without them (noDisturb
      // true).
      if (auto self = weak.lock(); self && (index == 0 || index == 1)) self->send(true, index == 1);
    };
  }
  sheet_->show();
}

void KWLFollowerTableViewCell::send(bool follow, bool noDisturb) {
  // Checked again because addPeople() can start a request while the sheet is open.
  if (requesting_) return;
  requesting_ = true;
  auto user = user_;
  std::weak_ptr<KWLFollowerTableViewCell> weak =
      std::static_pointer_cast<KWLFollowerTableViewCell>(shared_from_this());
  auto request = follow ? KWLNetworkingManagerUser::followUserByUserID(user->userID(), noDisturb)
                        : KWLNetworkingManagerUser::unfollowUserByUserID(user->userID());
  request.subscribe(
      [weak, user, follow](bool) {
        // Comes before the row checks: the user is shared, so it must learn the accepted state
        // even when the row is gone or shows someone else.
        user->setIsFollowing(follow);
        auto self = weak.lock();
        if (!self || self->user_ != user) return;
        self->requesting_ = false;
        self->addButton_->setFollowing(follow);
      },
      [weak, user](const rx::Error&) {
        auto self = weak.lock();
        // A refusal changes neither user nor button; it only lets the row send again.
        if (self && self->user_ == user) self->requesting_ = false;
      });
}

void KWLFollowerTableViewCell::addPeople(KWLRankSearchFollowButton& sender) {
  if (!user_ || requesting_) return;
  requesting_ = true;
  // The flip comes first and the request is read from it: an unselected button becomes selected,
  // follow is true and the follow path is posted.
  sender.setSelected(!sender.isSelected());
  const bool follow = sender.isSelected();
  auto user = user_;
  std::weak_ptr<KWLFollowerTableViewCell> weak =
      std::static_pointer_cast<KWLFollowerTableViewCell>(shared_from_this());
  std::weak_ptr<KWLRankSearchFollowButton> button =
      std::static_pointer_cast<KWLRankSearchFollowButton>(sender.shared_from_this());
  KWLNetworkingManager::postRequestWithPath(
      follow ? "/api/v4/followUser" : "/api/v4/unfollowUser",
      foundation::Value{{"user_id", user->userID() ? foundation::Value(*user->userID()) : foundation::Value(nullptr)}},
      [weak, button, user, follow](const foundation::Value&) {
        // The request made decides the state.
        user->setIsFollowing(follow);
        auto self = weak.lock();
        if (!self || self->user_ != user) return;
        self->requesting_ = false;
        if (auto b = button.lock()) b->setFollowing(follow);
      },
      [weak, button, user, follow](const net::HttpError&) {
        auto self = weak.lock();
        // The button now shows another user's state, so rolling it back would corrupt that row.
        if (!self || self->user_ != user) return;
        self->requesting_ = false;
        // Undoes the early flip: a refused follow sets the selection back to false.
        if (auto b = button.lock()) b->setSelected(!follow);
      });
}
