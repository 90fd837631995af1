/*
 * Shows one user's avatar, level, live state, station number and bio, and forwards taps on the
 * avatar, live and station buttons to a weakly held delegate. The constructor builds the subviews
 * through setupUI() and places them at once. cardUserViewInfo() then fills them, hides what the
 * user lacks and requests a new layout, because the bio's height depends on its text.
 * layoutSubviews() stacks the elements by deriving each frame from the one above it.
 */
#include "profile/card/KWLProfileCardUserView.h"

#include <algorithm>
#include <cctype>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

// True for an empty string as well, since all_of holds on an empty range. The lambda takes
// unsigned char because isspace() is undefined for negative values, which the bytes of UTF-8 text
// can be where char is signed.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Replaces only the first "%@": "台号 %@" with "1234" gives "台号 1234". A format without the
// placeholder comes back unchanged and the value is dropped.
std::string formatted(const std::string& format, const std::string& value) {
  std::string out = format;
  const auto at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

}  // namespace

KWLProfileCardUserView::KWLProfileCardUserView(const ui::Rect& frame) : ui::View(frame) { setupUI(); }

void KWLProfileCardUserView::setupUI() {
  avatarContainer_ = std::make_shared<ui::View>();
  avatarContainer_->setBackgroundColor(ui::Color::clearColor());
  // Half of the 80-point side, which together with clipping makes the square container a circle.
  avatarContainer_->layer().setCornerRadius(40);
  avatarContainer_->setClipsToBounds(true);
  addSubview(avatarContainer_);
  avatarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 80, 80});
  avatarImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  // The avatar button is a child of this image view and gets touches only through it, so
  // interaction must stay on here.
  avatarImageView_->setUserInteractionEnabled(true);
  avatarContainer_->addSubview(avatarImageView_);
  avatarButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 80, 80});
  avatarButton_->setAccessibilityIdentifier("profilecard.avatar");
  avatarButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (auto d = delegate_.lock()) d->cardUserwatchAvatar();
  });
  avatarImageView_->addSubview(avatarButton_);

  // A child of the section, not of the avatar container, whose round clipping would cut the badge
  // off at the circle's edge. Being added later, it is also drawn over the avatar.
  levelButton_ = std::make_shared<ui::Button>();
  levelButton_->setUserInteractionEnabled(false);
  levelButton_->setBackgroundImage(ui::Image::named("profilecard_level_bg"));
  levelButton_->setImage(ui::Image::named("level_logo_icon"));
  levelButton_->titleLabel().setFont(KWLConfig::baseMediumFontWithSize(7));
  levelButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
  levelButton_->setContentEdgeInsets({4, 0, 0, 0});
  levelButton_->setTitleEdgeInsets({4, -5, -2, 0});
  addSubview(levelButton_);

  // Also added after the avatar container, so it lies above the avatar where the two overlap by 6
  // points.
  liveButton_ = std::make_shared<ui::Button>();
  liveButton_->titleLabel().setFont(KWLConfig::fontWithSize(10));
  liveButton_->setTitleColor(KWLConfig::defaultWhiteColor());
  liveButton_->setImage(ui::Image::named("profilecard_triangle_btn"));
  liveButton_->setBackgroundImage(ui::Image::named("profilecard_live_bg"));
  liveButton_->setImageEdgeInsets({0, -1, 0, 1});
  liveButton_->setTitleEdgeInsets({0, 1, 0, -1});
  liveButton_->setTitle(KWLUtility::KWLLocalizedString("正在直播"));
  liveButton_->setAccessibilityIdentifier("profilecard.live");
  liveButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (auto d = delegate_.lock()) d->cardUserWatchLive();
  });
  addSubview(liveButton_);

  domainButton_ = std::make_shared<ui::Button>();
  domainButton_->setImage(ui::Image::named("profile_tv_icon"));
  domainButton_->setImage(ui::Image::named("profile_tv_icon_highlight"), ui::ControlStates::Highlighted);
  domainButton_->setTitleColor(ui::Color::rgb255(0, 150, 215));
  domainButton_->setTitleColor(ui::Color::rgb255(0, 180, 255), ui::ControlStates::Highlighted);
  domainButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(12));
  domainButton_->setTitleEdgeInsets({5, 3, 0, 0});
  domainButton_->setAccessibilityIdentifier("profilecard.domain");
  domainButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (auto d = delegate_.lock()) d->cardUserDomain();
  });
  addSubview(domainButton_);

  bioLabel_ = std::make_shared<ui::Label>();
  bioLabel_->setNumberOfLines(2);
  bioLabel_->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
  bioLabel_->setTextAlignment(ui::TextAlignment::Center);
  bioLabel_->setTextColor(KWLConfig::fieldLabelColor());
  addSubview(bioLabel_);
  // Must come last: layoutSubviews() dereferences the subviews created above. As this runs during
  // construction, the call reaches this class's version and not an override in a subclass.
  layoutSubviews();
}

// The section's constraints, solved: the avatar circle centred 5 below the top, the badge
// on its lower right, the live button over its bottom edge, then the station number and
// the bio (hidden elements keep their place).
void KWLProfileCardUserView::layoutSubviews() {
  // With w = 375 the avatar spans x 147.5 to 227.5 and y 5 to 85, the badge starts at (206.5, 52),
  // the live button spans y 79 to 97, the station number 101 to 116, and the bio starts at 121.
  const double w = bounds().width();
  const ui::Rect avatar{w / 2 - 40, 5, 80, 80};
  avatarContainer_->setFrame(avatar);
  levelButton_->setFrame({avatar.maxX() + 3 - 24, avatar.maxY() - 8 - 25, 24, 25});
  const ui::Rect live{w / 2 - 32.5, avatar.maxY() - 6, 65, 18};
  liveButton_->setFrame(live);
  const ui::Rect domain{20, live.maxY() + 4, w - 30, 15};
  domainButton_->setFrame(domain);
  const double bioTop = domain.maxY() + 5;
  bioLabel_->setPreferredMaxLayoutWidth(w - 40);
  // The huge height leaves the measurement limited by the width and the label's two-line maximum.
  const auto fit = bioLabel_->sizeThatFits({w - 40, 1e6});
  // The bio takes its measured height but never reaches past the section's bottom: with bounds 150
  // high and bioTop 121 it gets at most 29, and 0 when no room is left.
  bioLabel_->setFrame({20, bioTop, w - 40, std::min(fit.height, std::max(0.0, bounds().height() - bioTop))});
}

void KWLProfileCardUserView::cardUserViewInfo(const std::shared_ptr<KWLUser>& user) {
  // A null user leaves the previous user's details in place.
  if (!user) return;
  const auto url = KWLUtility::imageURL(user->avatarURL().value_or(""), 1, 192, 192, "jpg");
  avatarImageView_->setImageWithURL(url.value_or(""), ui::Image::named("default_user_icon"));

  // A bio made up only of whitespace counts as none.
  if (user->bio() && !blank(*user->bio())) {
    bioLabel_->setAttributedText(KWLUtility::getLabelAttributedText(
        user, 16, KWLConfig::baseFontWithSize(12, KWLConfig::fontWeight("Regular")), KWLConfig::fieldLabelColor(),
        {0, -3, 15, 15}, ui::TextAlignment::Center, false));
  } else {
    // Both forms of text are cleared so that the previous user's bio does not stay when the view
    // is filled again.
    bioLabel_->setAttributedText(std::nullopt);
    bioLabel_->setText("");
  }

  // A missing level counts as 0, and the badge shows from level 1 up. Below that the old title
  // stays on the button, but hidden.
  const std::int64_t level = user->userLevel().value_or(0);
  levelButton_->setHidden(level < 1);
  if (level >= 1) levelButton_->setTitle(std::to_string(level));

  if (user->slug()) {
    domainButton_->setHidden(false);
    domainButton_->setTitle(formatted(KWLUtility::KWLLocalizedString("台号 %@"), *user->slug()));
  } else {
    domainButton_->setHidden(true);
  }

  // The user counts as live only with a broadcast ID that is present and not 0.
  const auto live = user->liveBroadcastID();
  liveButton_->setHidden(!live || *live == 0);
  liveButton_->setTitle(KWLUtility::KWLLocalizedString("正在直播"));
  // The new bio may need a different height, which layoutSubviews() measures.
  setNeedsLayout();
}

// Leaves the user's other details alone. The next cardUserViewInfo() sets the avatar again from
// that user's own avatarURL().
void KWLProfileCardUserView::cardUserChangeAvatar(const std::string& url) { avatarImageView_->setImageWithURL(url); }
