/*
 * Builds a user row, fills it from a user object and sends its follow and unfollow requests. The
 * constructor makes the views once, setup writes texts, counts and button state into them, and
 * layout places them at fixed offsets. A tap flips the button at once; the reply then either
 * updates the shared user object or turns the button back. `user_` and `pendingUser_` together
 * tell a late reply whether the row still shows the user it was sent for.
 */
#include "profile/lists/KWLPeopleCell.h"

#include <algorithm>
#include <cctype>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {
// True for a missing, empty or all-whitespace text, since `all_of` holds for an empty range. The
// `unsigned char` parameter matters: `isspace` is undefined for the negative values that UTF-8
// bytes can have as plain `char`.
bool blank(const std::optional<std::string>& text) {
  return !text || std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isspace(c) != 0; });
}
// Puts the count where the localized format has its first "%@"; a format without that mark is
// returned unchanged, with no number.
std::string fans(std::int64_t count) {
  std::string format = KWLUtility::KWLLocalizedString("粉丝 %@");
  const auto at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, KWLUtility::numberConversion(count));
  return format;
}
ui::Font regular10() { return KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")); }
}  // namespace

KWLPeopleCell::KWLPeopleCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  auto& content = contentView();
  avatarContainerView_ = std::make_shared<ui::View>();
  content.addSubview(avatarContainerView_);
  avatarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 32, 32});
  avatarImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  avatarImageView_->layer().setCornerRadius(16);
  avatarImageView_->setClipsToBounds(true);
  avatarContainerView_->addSubview(avatarImageView_);
  userNameLabel_ = std::make_shared<ui::Label>();
  userNameLabel_->setFont(KWLConfig::baseBoldFontWithSize(16));
  userNameLabel_->setTextColor(KWLConfig::liveTitleColor());
  content.addSubview(userNameLabel_);
  loveNumberButton_ = std::make_shared<ui::Button>();
  loveNumberButton_->setUserInteractionEnabled(false);
  loveNumberButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
  loveNumberButton_->titleLabel().setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Medium")));
  loveNumberButton_->setTitleColor(KWLConfig::fieldLabelColor());
  loveNumberButton_->setImage(ui::Image::named("icon_heart_like"));
  loveNumberButton_->setTitleEdgeInsets({-1, 5, 0, 0});
  loveNumberButton_->setHidden(true);
  content.addSubview(loveNumberButton_);
  fansNumberLabel_ = std::make_shared<ui::Label>();
  fansNumberLabel_->setFont(regular10());
  fansNumberLabel_->setTextColor(KWLConfig::fieldLabelColor());
  fansNumberLabel_->setHidden(true);
  content.addSubview(fansNumberLabel_);
  bioLabel_ = std::make_shared<ui::Label>();
  bioLabel_->setFont(regular10());
  bioLabel_->setNumberOfLines(2);
  bioLabel_->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
  bioLabel_->setTextColor(KWLConfig::fieldLabelColor());
  content.addSubview(bioLabel_);
  followButton_ = std::make_shared<ui::Button>();
  followButton_->setImage(ui::Image::named("icon_follow"));
  followButton_->setImage(ui::Image::named("icon_followed"), ui::ControlStates::Selected);
  followButton_->setAccessibilityIdentifier("peoplecell.follow");
  followButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { addButtonAction(); });
  content.addSubview(followButton_);
  lineView_ = std::make_shared<ui::View>();
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  content.addSubview(lineView_);
}

// In a row 375 wide the name gets 375 - 60 - 50 = 265 points, the bio 275, and the follow button
// starts at 320. The name and bio widths stop at 0, so very narrow bounds give them no negative
// size.
void KWLPeopleCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto b = contentView().bounds();
  avatarContainerView_->setFrame({kavatarPadding_, 20, 32, 32});
  userNameLabel_->setFrame({kLeftPadding_, 18, std::max(0.0, b.width() - 60 - kLeftPadding_), 18});
  loveNumberButton_->setFrame({kLeftPadding_, 18 + 18 + 5, 150, 14});
  fansNumberLabel_->setFrame({kLeftPadding_, 18 + 18 + 1, 150, 14});
  const double bioWidth = std::max(0.0, b.width() - 50 - kLeftPadding_);
  const double bioTop = loveNumberButton_->frame().maxY() + 5;
  bioLabel_->setFrame({kLeftPadding_, bioTop, bioWidth, std::min(28.0, bioLabel_->sizeThatFits({bioWidth, 1e6}).height)});
  followButton_->setFrame({b.width() - 3 - 52, 10, 52, 52});
  lineView_->setFrame({kavatarPadding_, 0, b.width() - kavatarPadding_, 0.5});
}

// A null user leaves the row as it was. The counts are only ever revealed here, so the row relies
// on `prepareForReuse` having hidden them before it is filled for someone else.
void KWLPeopleCell::setupPeopleCellWithUser(const std::shared_ptr<KWLUser>& user, const std::optional<std::string>& type) {
  if (!user) return;
  user_ = user;
  const auto url = KWLUtility::imageURL(user->avatarURL().value_or(""), 1, 96, 96);
  avatarImageView_->setImageWithURL(url.value_or(""), ui::Image::named("default_user_icon"));
  // Both branches write both labels, so a reused row keeps neither text of its last user. The
  // helper's attributed text goes to the name line without a bio, and to the bio line with one.
  if (blank(user->bio())) {
    auto name = KWLUtility::getLabelAttributedText(user, 18, KWLConfig::baseBoldFontWithSize(16),
                                                   KWLConfig::liveTitleColor(), {0, -3, 15, 15},
                                                   ui::TextAlignment::Left, true);
    userNameLabel_->setAttributedText(name);
    if (!name) userNameLabel_->setText("");
    bioLabel_->setAttributedText(std::nullopt);
    bioLabel_->setText("");
  } else {
    userNameLabel_->setAttributedText(std::nullopt);
    userNameLabel_->setText(user->userName().value_or(""));
    bioLabel_->setAttributedText(KWLUtility::getLabelAttributedText(user, 15, regular10(), KWLConfig::fieldLabelColor(),
                                                                    {0, -3, 15, 15}, ui::TextAlignment::Left, false));
  }
  if (!type) {
    const std::int64_t likes = user->likeReceivedNumber().value_or(0);
    if (likes != 0) {
      loveNumberButton_->setHidden(false);
      loveNumberButton_->setTitle(KWLUtility::numberConversion(likes));
    }
  } else if (*type == "recommended") {
    const std::int64_t count = user->followerNumber().value_or(0);
    if (count != 0) {
      fansNumberLabel_->setHidden(false);
      fansNumberLabel_->setText(fans(count));
    }
  }
  const auto me = KWLUtility::currentUserId();
  // A row reused while its last user's request runs takes taps again for the new user; filled
  // again for that user, it shows the state asked for until the reply.
  const bool waiting = pendingUser_ == user;
  followButton_->setUserInteractionEnabled(!waiting);
  followButton_->setSelected(waiting ? pendingFollow_ : user->isFollowing().value_or(false));
  // The signed-in user's own row has no follow button; `prepareForReuse` brings it back for the
  // next user.
  if (user->userID() && me && *user->userID() == *me) followButton_->setHidden(true);
  setNeedsLayout();
}

// Returns 70, 90 or 100 by the measured bio: a height of 12 gives 90, 24 gives 100, and a blank
// bio gives 70 unmeasured. The measuring width, screen minus 100, equals the bio width
// `layoutSubviews` uses in a full-width row, so the two must change together.
double KWLPeopleCell::peopleCellHeight(const std::shared_ptr<KWLUser>& user) {
  if (!user || blank(user->bio())) return 70;
  const double screen = ui::Screen::main().bounds().width();
  ui::Label measure;
  measure.setFont(regular10());
  measure.setNumberOfLines(0);
  measure.setText(*user->bio());
  const auto fit = measure.sizeThatFits({screen - 100, 28});
  double h = std::min(28.0, fit.height);
  const auto& vip = user->vipLevel();
  // On a screen 375 wide the bio has 275 points; a vip user's bio wider than 255 is given 20,
  // which selects the 100 row even if it measured lower.
  if (vip && (*vip == "vip" || *vip == "vvip") && fit.width > screen - 120) h = 20;
  return h > 18 ? 100 : h > 9 ? 90 : 70;
}

// Undoes the hidden flags that setup sets one way only. `pendingUser_` stays, so a row refilled
// for the same user still knows its request is running.
void KWLPeopleCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  loveNumberButton_->setHidden(true);
  fansNumberLabel_->setHidden(true);
  lineView_->setHidden(false);
  followButton_->setHidden(false);
}

// The wanted state is read back after the flip: an unselected button becomes selected, `follow` is
// true and the follow path is posted. Blocking taps keeps a second tap from sending the opposite
// request meanwhile.
void KWLPeopleCell::addButtonAction() {
  if (!user_) return;
  followButton_->setSelected(!followButton_->isSelected());
  followButton_->setUserInteractionEnabled(false);
  const bool follow = followButton_->isSelected();
  auto user = user_;
  pendingUser_ = user;
  pendingFollow_ = follow;
  // The callbacks hold the row weakly and the user strongly: a row that is gone is skipped, yet
  // the user object still gets the result. `shared_from_this` needs the row to be owned by a
  // `shared_ptr`.
  std::weak_ptr<KWLPeopleCell> weak = std::static_pointer_cast<KWLPeopleCell>(shared_from_this());
  KWLNetworkingManager::postRequestWithPath(
      follow ? "/api/v4/followUser" : "/api/v4/unfollowUser",
      foundation::Value{{"user_id", user->userID() ? foundation::Value(*user->userID()) : foundation::Value(nullptr)}},
      [weak, user, follow](const foundation::Value&) {
        // The request made decides the state; the count moves once, never below 0.
        user->setIsFollowing(follow);
        // A missing count starts from 0: a follow gives 1, an unfollow gives -1 and is stored as
        // 0.
        const std::int64_t count = user->followerNumber().value_or(0) + (follow ? 1 : -1);
        user->setFollowerNumber(std::max<std::int64_t>(0, count));
        auto self = weak.lock();
        if (!self) return;
        // If the row posted for one user, was reused and posted for a second, the first reply
        // finds the second user pending and must leave that mark in place.
        if (self->pendingUser_ == user) self->pendingUser_.reset();
        if (self->user_ != user) return;
        self->fansNumberLabel_->setText(fans(*user->followerNumber()));
        self->followButton_->setSelected(follow);
        self->followButton_->setUserInteractionEnabled(true);
      },
      [weak, user, follow](const net::HttpError&) {
        auto self = weak.lock();
        if (!self) return;
        if (self->pendingUser_ == user) self->pendingUser_.reset();
        if (self->user_ != user) return;
        self->followButton_->setSelected(!follow);
        self->followButton_->setUserInteractionEnabled(true);
      });
}
