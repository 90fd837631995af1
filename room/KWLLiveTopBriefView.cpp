/*
 * Lays out the strip, fills it from a broadcast and times the follow button's appearance. setLive
 * feeds followStateChanged, which styles the button and starts two one-shot timers: dismissTimer_
 * for the delayed show or hide, hideTimer_ for the final fold. Both end in an animation that sets
 * the button's hidden state together with hideFollowButton_ and then calls applyIntrinsicSize. The
 * flag decides the width in intrinsicContentSize, so the two have to change together. The strip is
 * built with make(), because the constructor creates no subviews.
 */
#include "room/KWLLiveTopBriefView.h"

#include <algorithm>
#include <cmath>

#include "app/core/KWLUtility.h"
#include "app/core/NSTimer+KWLBlockSupport.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"

namespace {

constexpr double kAvatarWidth = 30;
constexpr double kSeparatorWidth = 2;
constexpr double kTextLeading = 10;

double maxNameWidth() { return ui::Screen::main().bounds().width() - 162; }

}  // namespace

std::shared_ptr<KWLLiveTopBriefView> KWLLiveTopBriefView::make() {
  auto strip = std::make_shared<KWLLiveTopBriefView>();
  strip->commonInit();
  return strip;
}

KWLLiveTopBriefView::KWLLiveTopBriefView() : ui::View(ui::Rect{}) {}

KWLLiveTopBriefView::~KWLLiveTopBriefView() {
  // The timer callbacks hold the strip weakly and do not keep it alive, so timers still pending
  // are stopped here.
  if (dismissTimer_) dismissTimer_->invalidate();
  if (hideTimer_) hideTimer_->invalidate();
}

void KWLLiveTopBriefView::commonInit() {
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
  layer().setCornerRadius(3);
  setClipsToBounds(true);
  setUserInteractionEnabled(true);
  setAccessibilityIdentifier("KWLLiveTopBriefView");

  avatar_ = std::make_shared<ui::ImageView>(kwl_defaultAvatarPlaceholder());
  avatar_->setContentMode(ui::ContentMode::ScaleAspectFill);
  avatar_->setClipsToBounds(true);
  addSubview(avatar_);

  separator_ = std::make_shared<ui::View>(ui::Rect{});
  separator_->setBackgroundColor(KWLConfig::defaultTintColor());
  addSubview(separator_);

  const auto font = KWLConfig::baseFontWithSize(12, KWLConfig::fontWeight("Regular"));
  usernameLabel_ = std::make_shared<ui::Label>(ui::Rect{});
  usernameLabel_->setTextColor(ui::Color::whiteColor());
  usernameLabel_->setFont(font);
  usernameLabel_->setTextAlignment(ui::TextAlignment::Left);
  addSubview(usernameLabel_);

  detailLabel_ = std::make_shared<ui::Label>(ui::Rect{});
  detailLabel_->setTextColor(ui::Color::rgb255(153, 153, 153));
  detailLabel_->setFont(font);
  detailLabel_->setTextAlignment(ui::TextAlignment::Left);
  addSubview(detailLabel_);

  followButton_ = std::make_shared<ui::Button>(ui::Rect{});
  followButton_->layer().setCornerRadius(4);
  followButton_->layer().setBorderWidth(1);
  followButton_->layer().setBorderColor(KWLConfig::defaultTintColor());
  followButton_->setImage(ui::Image::named("profile_follow_btn_small"));
  followButton_->setTitle(KWLLocalizedString("关注"));
  followButton_->setTitleColor(KWLConfig::defaultTintColor());
  followButton_->titleLabel().setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")));
  followButton_->setTitleEdgeInsets({0, 2, 0, -2});
  followButton_->setContentEdgeInsets({6, 8, 6, 10});
  addSubview(followButton_);

  std::weak_ptr<KWLLiveTopBriefView> weak = weakAs<KWLLiveTopBriefView>();
  auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->tapAvatar();
  });
  // A tap on the follow button is the button's alone.
  tap->shouldReceiveTouch = [weak](ui::GestureRecognizer&, const ui::Touch& touch) {
    auto self = weak.lock();
    if (!self) return false;
    // The touch may land on the button's own label or image, so the walk goes up through the
    // superviews until it meets the button or the strip.
    for (const ui::View* v = touch.view(); v && v != self.get(); v = v->superview()) {
      if (v == self->followButton_.get()) return false;
    }
    return true;
  };
  addGestureRecognizer(tap);
  followButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->onFollow();
  });
}

void KWLLiveTopBriefView::setLive(std::shared_ptr<KWLBroadcast> live) {
  // Compared before live_ is overwritten. Passing null clears live_ but leaves the views and the
  // remembered identifier, so the same object set again later refills the texts, while the
  // identifier check finds nothing new.
  const bool newObject = live && live != live_;
  live_ = std::move(live);
  if (!live_) return;

  // A new broadcast folds the follow button until its follow state is known.
  const auto id = live_->broadcastID();
  if (id && id != lastBroadcastID_) {
    lastBroadcastID_ = id;
    hideFollowButton_ = true;
    followButton_->setHidden(true);
    applyIntrinsicSize();
    if (hideTimer_) hideTimer_->invalidate();
  }
  // Runs after the block above, which would otherwise stop the fold timer this call has just
  // started.
  followStateChanged();

  if (newObject) {
    const auto& user = live_->user();
    const auto url = user && user->avatarURL() ? KWLUtility::imageURL(*user->avatarURL(), 1, 60, 68) : std::nullopt;
    if (url) {
      avatar_->setImageWithURL(*url, kwl_defaultAvatarPlaceholder());
    } else {
      // Without a URL the placeholder is set explicitly, or the previous broadcaster's picture
      // would stay.
      avatar_->setImage(kwl_defaultAvatarPlaceholder());
    }
    usernameLabel_->setText(user ? user->userName().value_or("") : "");
    const auto& place = live_->locationText();
    // An ended broadcast no longer claims to be live.
    if (live_->isLive() == false) {
      detailLabel_->setText(KWLLocalizedString("直播已结束"));
    } else {
      detailLabel_->setText(place && !place->empty() ? *place : KWLLocalizedString("LIVE"));
    }
    applyIntrinsicSize();
  }
}

void KWLLiveTopBriefView::followStateChanged() {
  const auto& user = live_ ? live_->user() : nullptr;
  const std::optional<bool> following = user ? user->isFollowing() : std::nullopt;
  // The outer optional is empty until the first call; the inner one is empty while the follow
  // state is unknown. An unknown state is remembered too, so false, unknown, false offers the
  // button twice, while false, false offers it once.
  if (lastFollowing_ && *lastFollowing_ == following) return;
  lastFollowing_ = following;
  if (!following) return;
  if (*following) {
    followButton_->setTitle(KWLLocalizedString("已关注"));
    followButton_->setImage(ui::Image::named("profile_following_btn_small"));
    followButton_->setTitleColor(KWLConfig::defaultGrayColor());
    followButton_->layer().setBorderColor(KWLConfig::defaultGrayColor());
  } else {
    followButton_->setTitle(KWLLocalizedString("关注他"));
    followButton_->setImage(ui::Image::named("profile_follow_btn_small"));
    followButton_->setTitleColor(KWLConfig::defaultTintColor());
    followButton_->layer().setBorderColor(KWLConfig::defaultTintColor());
  }
  // For a broadcaster not yet followed, counting from now, the button begins to appear at 2 s and
  // to fold at 10 s, so it is in view for about 8 s. For a followed one it starts hiding at 2 s.
  hide(*following, kOfferDelaySeconds);
  // The fold timer is replaced, and the one it replaces stopped, so an older fold never
  // cuts a later offer short.
  if (hideTimer_) hideTimer_->invalidate();
  std::weak_ptr<KWLLiveTopBriefView> weak = weakAs<KWLLiveTopBriefView>();
  hideTimer_ = kwl_scheduledTimerWithTimeInterval(
      kFoldSeconds,
      [weak] {
        if (auto self = weak.lock()) self->foldFollowButton();
      },
      false);
}

void KWLLiveTopBriefView::hide(bool hide, double followButtonDelay) {
  // A pending show or hide is cancelled, so the latest call wins.
  if (dismissTimer_) dismissTimer_->invalidate();
  std::weak_ptr<KWLLiveTopBriefView> weak = weakAs<KWLLiveTopBriefView>();
  dismissTimer_ = kwl_scheduledTimerWithTimeInterval(
      followButtonDelay,
      [weak, hide] {
        auto self = weak.lock();
        if (!self) return;
        ui::View::animate(0.5, [weak, hide] {
          auto s = weak.lock();
          if (!s) return;
          s->followButton_->setHidden(hide);
          s->hideFollowButton_ = hide;
          s->applyIntrinsicSize();
        });
      },
      false);
}

void KWLLiveTopBriefView::foldFollowButton() {
  std::weak_ptr<KWLLiveTopBriefView> weak = weakAs<KWLLiveTopBriefView>();
  ui::View::animate(0.5, [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->followButton_->setHidden(true);
    s->hideFollowButton_ = true;
    s->applyIntrinsicSize();
  });
}

void KWLLiveTopBriefView::onFollow() {
  if (followBlock_ && live_) followBlock_(live_->user());
}

void KWLLiveTopBriefView::tapAvatar() {
  if (showUserBlock_ && live_) showUserBlock_(live_->user());
}

double KWLLiveTopBriefView::followButtonWidth() const {
  const auto language = foundation::UserDefaults::standard().string("KWLLanguageSettingsKey");
  // The width is fixed per language rather than measured; a missing setting gets the narrower one.
  return language && *language == "en" ? 72 : 56;
}

ui::Size KWLLiveTopBriefView::intrinsicContentSize() const {
  const double nameWidth = std::min(std::ceil(usernameLabel_->intrinsicContentSize().width), maxNameWidth());
  // Texts begin at 30 + 2 + 10 = 42, see layoutSubviews. With an 80-point name and a 60-point
  // detail text the folded width is 80 + 30 + 20 = 130, which leaves 8 points at the right. With a
  // 56-point button it is 80 + 30 + 56 + 27 = 193; the button spans 132 to 188, which leaves 5.
  const double textWidth = std::max(nameWidth, std::ceil(detailLabel_->intrinsicContentSize().width)) + 30;
  const double width = hideFollowButton_ ? textWidth + 20 : textWidth + followButtonWidth() + 27;
  return {width, kHeight};
}

void KWLLiveTopBriefView::applyIntrinsicSize() {
  invalidateIntrinsicContentSize();
  auto f = frame();
  f.size.width = intrinsicContentSize().width;
  setFrame(f);
  // Laid out at once, so that inside an animation block the strip and its neighbours move along
  // with the new width.
  layoutIfNeeded();
  if (auto* parent = superview()) parent->layoutIfNeeded();
}

void KWLLiveTopBriefView::didMoveToSuperview() {
  if (superview()) applyIntrinsicSize();
}

void KWLLiveTopBriefView::layoutSubviews() {
  ui::View::layoutSubviews();
  const double H = bounds().height();
  avatar_->setFrame({0, 0, kAvatarWidth, H});
  separator_->setFrame({kAvatarWidth, 0, kSeparatorWidth, H});
  const double x = kAvatarWidth + kSeparatorWidth + kTextLeading;
  const auto nameSize = usernameLabel_->intrinsicContentSize();
  // This width has to be computed as in intrinsicContentSize, or the button would no longer fit
  // the strip.
  const double nameWidth = std::min(std::ceil(nameSize.width), maxNameWidth());
  const double nameHeight = std::ceil(nameSize.height);
  // The name ends at mid-height and the detail text begins there: with H = 34 and a 15-point name,
  // the name spans 2 to 17.
  usernameLabel_->setFrame({x, H / 2 - nameHeight, nameWidth, nameHeight});
  const auto detailSize = detailLabel_->intrinsicContentSize();
  detailLabel_->setFrame({x, H / 2, std::ceil(detailSize.width), std::ceil(detailSize.height)});
  // The button follows the wider of the two texts.
  const double after = nameWidth > std::ceil(detailSize.width) ? usernameLabel_->frame().maxX()
                                                               : detailLabel_->frame().maxX();
  const double buttonHeight = std::ceil(followButton_->intrinsicContentSize().height);
  // When the strip is folded this frame lies beyond its right edge, where clipping cuts it off, so
  // widening the strip uncovers the button.
  followButton_->setFrame({after + 10, (H - buttonHeight) / 2, followButtonWidth(), buttonHeight});
}
