/*
 * Draws a user row from a row model and works out the height that row needs. `setViewModel` puts
 * the model's values into the views and registers the row as the model's observer, after which
 * follow changes redraw through `applyState`. `place` sets the frames both for real layout and for
 * measuring, so heights and drawing follow one set of numbers. Measuring uses a separate row and
 * stores the result in the model, which is measured again only if its height goes back to 0.
 */
#include "profile/lists/KWLSearchFriendCell.h"

#include <cmath>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEnlargeButton.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

KWLSearchFriendCell::KWLSearchFriendCell(const std::string& reuseIdentifier)
    : KWLSearchFriendCell(reuseIdentifier, 15) {}

KWLSearchFriendCell::KWLSearchFriendCell(const std::string& reuseIdentifier, double avatarLeading)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier), avatarLeading_(avatarLeading) {
  contentView().setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
  followWidth_ = widthForLanguage();
  auto& content = contentView();
  avatar_ = std::make_shared<ui::ImageView>(ui::Rect{avatarLeading_, 15, 32, 32});
  avatar_->setContentMode(ui::ContentMode::ScaleAspectFill);
  avatar_->layer().setCornerRadius(16);
  avatar_->setClipsToBounds(true);
  content.addSubview(avatar_);
  liveBadge_ = std::make_shared<ui::ImageView>(ui::Image::named("rank_user_live"));
  liveBadge_->setHidden(true);
  content.addSubview(liveBadge_);
  followButton_ = std::make_shared<ui::Button>();
  followButton_->layer().setCornerRadius(4);
  followButton_->layer().setBorderWidth(1);
  followButton_->setClipsToBounds(true);
  followButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(10));
  followButton_->setTitleEdgeInsets({0, 2, 0, -2});
  followButton_->setContentEdgeInsets({4, 8, 4, 10});
  followButton_->setAccessibilityIdentifier("searchcell.follow");
  followButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { toggleFollowStatusWithNoDistrub(false); });
  content.addSubview(followButton_);
  notificationButton_ = std::make_shared<KWLEnlargeButton>();
  notificationButton_->setImage(ui::Image::named("profile_notification_btn_enable"));
  notificationButton_->setImage(ui::Image::named("profile_notification_btn_disable"), ui::ControlStates::Disabled);
  notificationButton_->setAdjustsImageWhenDisabled(false);
  notificationButton_->setUserInteractionEnabled(false);
  content.addSubview(notificationButton_);
  const auto label = [&](ui::Font font, ui::Color color) {
    auto l = std::make_shared<ui::Label>();
    l->setFont(std::move(font));
    l->setTextColor(color);
    content.addSubview(l);
    return l;
  };
  usernameLabel_ = label(KWLConfig::baseRegularFontWithSize(14), KWLConfig::liveTitleColor());
  slugLabel_ = label(KWLConfig::baseRegularFontWithSize(10), KWLConfig::liveTitleColor());
  earningLabel_ = label(KWLConfig::baseMediumFontWithSize(10), KWLConfig::defaultTintColor());
  bioLabel_ = label(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")), KWLConfig::fieldLabelColor());
  bioLabel_->setNumberOfLines(2);
  bioLabel_->setLineBreakMode(ui::LineBreakMode::TruncatingTail);
  bioLabel_->setPreferredMaxLayoutWidth(ui::Screen::main().bounds().width() - 176);
  lineView_ = std::make_shared<ui::View>();
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  content.addSubview(lineView_);
  // No model is set yet, so this draws the not-followed look with the indicator hidden.
  applyState();
  languageObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChangeLanguageNotification, [this](const foundation::Notification&) {
        // A change from 60 to 72 points takes 12 points off each text line, hence the new layout.
        followWidth_ = widthForLanguage();
        setNeedsLayout();
      });
}

// The observer captures a bare `this`; a model that outlives the row would otherwise call into a
// destroyed object.
KWLSearchFriendCell::~KWLSearchFriendCell() {
  if (viewModel_) viewModel_->setStateObserver({});
}

ui::Button& KWLSearchFriendCell::notificationButton() { return *notificationButton_; }

double KWLSearchFriendCell::widthForLanguage() {
  return foundation::UserDefaults::standard().string(KWLLanguageSettingsKey).value_or("") == "en" ? 72 : 60;
}

// Stacks the four texts from the avatar's top. At width 375, with a leading of 15 and a button 60
// wide, the button starts at 300 and the texts at 55, so each line has 300 - 24 - 55 = 221 points.
double KWLSearchFriendCell::place(double width) {
  const ui::Rect avatar{avatarLeading_, 15, 32, 32};
  liveBadge_->setFrame({avatar.midX() - 14, avatar.maxY() - 2, 28, 10});
  const ui::Rect follow{width - 15 - followWidth_, avatar.y(), followWidth_, 28};
  followButton_->setFrame(follow);
  notificationButton_->setFrame({follow.minX() - 10 - 18, follow.midY() - 8.5, 18, 17});
  const double left = avatar.maxX() + 8, lineWidth = std::max(0.0, follow.minX() - 24 - left);
  // An empty text takes height 0 but the gaps around it stay: a name 17 high and nothing else
  // gives 15 + 17 + 3 + 5 + 4 + 12 = 56. Rounding up keeps a fraction of a point from being cut
  // off.
  const auto h = [&](ui::Label& l) { return l.text().empty() ? 0.0 : std::ceil(l.sizeThatFits({lineWidth, 1e6}).height); };
  usernameLabel_->setFrame({left, avatar.y(), lineWidth, h(*usernameLabel_)});
  slugLabel_->setFrame({left, usernameLabel_->frame().maxY() + 3, lineWidth, h(*slugLabel_)});
  earningLabel_->setFrame({left, slugLabel_->frame().maxY() + 5, lineWidth, h(*earningLabel_)});
  bioLabel_->setFrame({left, earningLabel_->frame().maxY() + 4, lineWidth, h(*bioLabel_)});
  const double height = bioLabel_->frame().maxY() + 12;
  lineView_->setFrame({avatarLeading_, height - 0.5, width - avatarLeading_, 0.5});
  return height;
}

void KWLSearchFriendCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  place(contentView().bounds().width());
}

KWLSearchFriendCell& KWLSearchFriendCell::fakeCell() {
  // The pointer is never deleted, so this row is not torn down during process exit.
  static auto* measuring = new KWLSearchFriendCell("");
  return *measuring;
}

double KWLSearchFriendCell::cellHeightWithViewModel(KWLSearchFriendRowModel& viewModel) {
  return measure(fakeCell(), viewModel);
}

double KWLSearchFriendCell::measure(KWLSearchFriendCell& measuring, KWLSearchFriendRowModel& viewModel) {
  // A height this close to 0 (within about 0.00000012) means not measured yet; other values are
  // returned without touching the measuring row.
  if (std::fabs(viewModel.cellHeight()) < 1.0 / (1 << 23)) {
    // Aliasing an empty `shared_ptr` gives a non-null pointer that owns nothing, so a model the
    // caller holds by reference can go through `setViewModel` without being freed by it.
    measuring.setViewModel(std::shared_ptr<KWLSearchFriendRowModel>(std::shared_ptr<KWLSearchFriendRowModel>(), &viewModel));
    viewModel.setCellHeight(measuring.place(ui::Screen::main().bounds().width()));
    viewModel.setStateObserver({});
    // The pointer does not keep the model alive, so it is dropped at once; the next measurement
    // would otherwise reach through it to detach the observer of a model that may be gone.
    measuring.viewModel_.reset();
  }
  return viewModel.cellHeight();
}

void KWLSearchFriendCell::setViewModel(std::shared_ptr<KWLSearchFriendRowModel> viewModel) {
  // The destructor detaches only the current model, so a replaced one has to be released here.
  if (viewModel_ && viewModel_ != viewModel) viewModel_->setStateObserver({});
  if (!viewModel) return;
  viewModel_ = std::move(viewModel);
  avatar_->setImageWithURL(viewModel_->avatarURL(), kwl_defaultAvatarPlaceholder());
  // A user without a name clears the line rather than keep the last row's name.
  if (auto name = viewModel_->attributedUsername(); name && !name->empty()) {
    usernameLabel_->setAttributedText(name);
  } else {
    usernameLabel_->setAttributedText(std::nullopt);
    usernameLabel_->setText(viewModel_->username());
  }
  earningLabel_->setAttributedText(viewModel_->attributedEarning());
  if (!viewModel_->attributedEarning()) earningLabel_->setText("");
  slugLabel_->setAttributedText(viewModel_->attributedSlug());
  if (!viewModel_->attributedSlug()) slugLabel_->setText("");
  if (auto bio = viewModel_->attributedBio(); bio && !bio->empty()) {
    bioLabel_->setAttributedText(bio);
  } else {
    bioLabel_->setAttributedText(std::nullopt);
    bioLabel_->setText(viewModel_->bio());
  }
  followButton_->setHidden(viewModel_->isHideFollowBtn());
  liveBadge_->setHidden(!viewModel_->isLive());
  viewModel_->setStateObserver([this] { applyState(); });
  applyState();
  setNeedsLayout();
}

// Derives the whole look from the model each time and keeps no state of its own, so the
// constructor, `setViewModel` and the observer can all call it.
void KWLSearchFriendCell::applyState() {
  const bool following = viewModel_ && viewModel_->following();
  const bool noDisturb = viewModel_ && viewModel_->noDisturb();
  notificationButton_->setHidden(!following);
  followButton_->setTitle(KWLUtility::KWLLocalizedString(following ? "已关注" : "关注他"));
  followButton_->setImage(ui::Image::named(following ? "profile_following_btn_small" : "profile_follow_btn_small"));
  const ui::Color color = following ? KWLConfig::defaultGrayColor() : KWLConfig::defaultTintColor();
  followButton_->setTitleColor(color);
  followButton_->layer().setBorderColor(color);
  notificationButton_->setEnabled(!noDisturb);
}

void KWLSearchFriendCell::toggleFollowStatusWithNoDistrub(bool noDisturb) {
  // The button's interaction flag doubles as the busy mark, so a direct call of this method while
  // a request runs is dropped just like a tap.
  if (!viewModel_ || !followButton_->isUserInteractionEnabled()) return;
  followButton_->setUserInteractionEnabled(false);
  std::weak_ptr<ui::Button> button = followButton_;
  // Held weakly, since the completion may run after the row and its button are gone.
  viewModel_->toggleFollowStatusWithNoDisturb(noDisturb, [button] {
    if (auto b = button.lock()) b->setUserInteractionEnabled(true);
  });
}
