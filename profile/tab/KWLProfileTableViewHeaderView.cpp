/*
 * Shows the user's avatar, name, bio and station number in a header that is kept 100 high. The
 * constructor builds the subviews and then goes through updateViewWithUser, the same path later
 * changes take, which replaces the stored user, refills the texts and requests a layout.
 * layoutSubviews derives the frames from the bounds and the bio's measured height. A tap on the
 * station button sends the stored user's slug through shareSubject_, and scrolling only changes
 * the view's transform.
 */
#include "profile/tab/KWLProfileTableViewHeaderView.h"

#include <algorithm>

#include "profile/KWLProfileText.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
const ui::Color kNameColor = ui::Color::rgb255(74, 74, 74);
const ui::Color kBlue = ui::Color::rgb255(0, 150, 215);
// False for a null user, which lets updateViewWithUser read user_ freely in its bio branch.
bool hasBio(const KWLUser* user) { return user && kwl_hasBio(user->bio()); }
}  // namespace

KWLProfileTableViewHeaderView::KWLProfileTableViewHeaderView(const ui::Rect& frame, std::shared_ptr<KWLUser> user)
    : ui::View(frame), user_(user), shareSubject_("com.qtx.qtx.shareSubject") {
  setBackgroundColor(KWLConfig::defaultWhiteColor());
  avatarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{15, 20, 60, 60});
  avatarImageView_->layer().setCornerRadius(30);
  avatarImageView_->setClipsToBounds(true);
  avatarImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  addSubview(avatarImageView_);
  accessory_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 9, 12});
  accessory_->setImage(ui::Image::named("icon-arrow"));
  accessory_->setContentMode(ui::ContentMode::Center);
  addSubview(accessory_);
  userNameLabel_ = std::make_shared<ui::Label>();
  userNameLabel_->setFont(KWLConfig::baseRegularFontWithSize(18));
  userNameLabel_->setTextColor(kNameColor);
  addSubview(userNameLabel_);
  bioLabel_ = std::make_shared<ui::Label>();
  bioLabel_->setFont(KWLConfig::baseLightFontWithSize(10));
  bioLabel_->setTextColor(KWLConfig::fieldLabelColor());
  bioLabel_->setNumberOfLines(2);
  addSubview(bioLabel_);
  // This button covers the whole header and is added after the avatar and labels, so it lies over
  // them and its highlight has to be translucent. The station button is added later still; placed
  // below this one, it would not receive its own taps.
  container_ = std::make_shared<ui::Button>(bounds());
  container_->setBackgroundImage(kwl_createImageWithColor(ui::Color::rgb255(245, 245, 245, 0.2)), ui::ControlStates::Highlighted);
  container_->setAccessibilityIdentifier("profileHeaderContainer");
  addSubview(container_);
  domainNameBtn_ = std::make_shared<ui::Button>();
  domainNameBtn_->setImage(ui::Image::named("profile_tv_icon"));
  domainNameBtn_->setImage(ui::Image::named("profile_tv_icon_highlight"), ui::ControlStates::Highlighted);
  domainNameBtn_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
  domainNameBtn_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(12));
  domainNameBtn_->setTitleColor(kBlue);
  domainNameBtn_->setTitleColor(ui::Color::rgb255(0, 180, 255), ui::ControlStates::Highlighted);
  domainNameBtn_->setTitleEdgeInsets({3, 2, 0, 0});
  domainNameBtn_->setAccessibilityIdentifier("profileHeaderSlug");
  // The user is read at the time of the tap, so the slug follows later updates. Without a user or
  // a slug an empty optional is sent, which subscribers have to handle.
  domainNameBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    shareSubject_.sendNext(user_ ? user_->slug() : std::nullopt);
  });
  addSubview(domainNameBtn_);
  updateViewWithUser(std::move(user));
}

void KWLProfileTableViewHeaderView::layoutSubviews() {
  ui::View::layoutSubviews();
  const double w = bounds().width(), h = bounds().height();
  accessory_->setFrame({w - 6 - 9, (h - 12) / 2, 9, 12});
  // The text column starts at 90, past the avatar and a gap of 15 on each side of it. In a header
  // 320 wide the name gets 210 and ends at 300, 5 short of the arrow.
  const double left = 15 + 60 + 15;
  userNameLabel_->setFrame({left, 10, std::max(0.0, w - 6 - 9 - 5 - left), 20});
  domainNameBtn_->setFrame({left, 30 + 5, std::max(0.0, w - 15 - left), 16});
  const double bioWidth = std::max(0.0, w - 15 - left);
  // The huge height leaves the measurement unbounded, so the label's limit of two lines alone
  // decides how tall the bio gets.
  const double bioHeight = bioLabel_->sizeThatFits({bioWidth, 1e6}).height;
  bioLabel_->setFrame({left, 30 + 28, bioWidth, bioHeight});
  container_->setFrame(bounds());
}

void KWLProfileTableViewHeaderView::updateViewWithUser(std::shared_ptr<KWLUser> user) {
  user_ = std::move(user);
  const auto placeholder = ui::Image::named("default_user_icon");
  // A missing user or avatar leaves no URL; an empty string is then passed along with the
  // placeholder.
  const auto url = user_ && user_->avatarURL() ? KWLUtility::imageURL(*user_->avatarURL(), 1, 120, 120, "jpg") : std::nullopt;
  avatarImageView_->setImageWithURL(url.value_or(""), placeholder);
  // Without a bio the styled text goes into the name label and the bio label is emptied. With one,
  // the name is plain and the styled text moves to the bio label. Both labels are written in
  // either branch, so nothing of the previous user remains.
  if (!hasBio(user_.get())) {
    userNameLabel_->setAttributedText(KWLUtility::getLabelAttributedText(
        user_, 18, KWLConfig::baseBoldFontWithSize(18), kNameColor, {0, -3, 15, 15}, ui::TextAlignment::Left, true));
    bioLabel_->setAttributedText(std::nullopt);
  } else {
    // Styled text left by an earlier user without a bio is cleared before the plain name goes in.
    userNameLabel_->setAttributedText(std::nullopt);
    userNameLabel_->setText(user_->userName().value_or(""));
    bioLabel_->setAttributedText(KWLUtility::getLabelAttributedText(
        user_, 16, KWLConfig::baseFontWithSize(12, KWLConfig::fontWeight("Regular")), ui::Color::rgb255(164, 164, 164),
        {0, -3, 15, 15}, ui::TextAlignment::Left, false));
  }
  ui::TextAttributes blue;
  blue.font = KWLConfig::baseRegularFontWithSize(12);
  blue.foregroundColor = kBlue;
  ui::AttributedString title;
  if (user_ && user_->slug()) {
    title = ui::AttributedString(kwl_stringWithFormat(KWLLocalizedString("台号 %@"), {*user_->slug()}), blue);
  } else {
    const std::string station = KWLLocalizedString("台号");
    const std::string unset = KWLLocalizedString("未设置");
    title = ui::AttributedString(station, blue);
    // Copied from blue to keep the same font, so only the colour of the "未设置" part differs.
    auto grey = blue;
    grey.foregroundColor = KWLConfig::fieldLabelColor();
    title.append(" ", blue);
    title.append(unset, grey);
  }
  domainNameBtn_->setAttributedTitle(title);
  // Whatever height the owner passed in is replaced by 100; the check skips the call when it
  // already fits.
  if (bounds().height() != 100) setFrame({frame().x(), frame().y(), frame().width(), 100});
  bioLabel_->setHidden(false);
  setNeedsLayout();
}

void KWLProfileTableViewHeaderView::updateSubViewWithScrollOffset(ui::Point offset) {
  // Offset -64 counts as the resting position. At -20 the header moves up by 44; from 36 on it
  // stays moved by its full height of 100. Pulling down past -64 makes d negative, and the header
  // stays in place.
  const double d = std::min(offset.y + 64, bounds().height());
  setTransform(d > 0 ? ui::AffineTransform::translation(0, -d) : ui::AffineTransform::identity());
}
