/*
 * Puts one picture in a scroll view under a fixed 64-point bar and lets a pinch scale it. An
 * appearance and an avatar-change notification both go through load, which fetches into
 * requestImageView_, an image view that is never added to the screen; displayImage then builds the
 * visible imageView_ from the result. Pinches and setZoomScale meet in applyZoom, which alone
 * turns a scale into a transform, content size and offset. zoomScale_ holds the current scale and
 * returns to 1 with each new picture. viewDidLoad must run before load or displayImage, since both
 * use scrollView_.
 */
#include "profile/card/KWLAvatarViewController.h"

#include <algorithm>

#include "account/KWLOptimizeUserViewController.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLMedia.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

KWLAvatarViewController::KWLAvatarViewController(std::shared_ptr<KWLUser> user, bool shouldAutorotate)
    : user_(std::move(user)), isAutorotate_(shouldAutorotate) {}
KWLAvatarViewController::~KWLAvatarViewController() = default;

ui::InterfaceOrientationMask KWLAvatarViewController::supportedInterfaceOrientations() const {
  return isAutorotate_ ? ui::InterfaceOrientations::AllButUpsideDown : ui::InterfaceOrientations::Portrait;
}

void KWLAvatarViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  const ui::Rect screen = ui::Screen::main().bounds();
  const double w = screen.width(), h = screen.height();
  titleView_ = std::make_shared<ui::View>(ui::Rect{0, 0, w, 64});
  titleView_->setBackgroundColor(KWLConfig::navigationBarBarTintColor());
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect{60, 30, w - 120, 24});
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  titleLabel_->setTextColor(ui::Color::whiteColor());
  titleLabel_->setBackgroundColor(KWLConfig::navigationBarBarTintColor());
  titleView_->addSubview(titleLabel_);
  // The closures below are kept by objects this controller owns, so a strong pointer in them would
  // be a cycle that keeps the controller alive. shared_from_this also requires that a shared_ptr
  // already owns the controller.
  std::weak_ptr<KWLAvatarViewController> weak = std::static_pointer_cast<KWLAvatarViewController>(shared_from_this());
  auto back = std::make_shared<ui::Button>(ui::Rect{0, 28, 28, 28});
  back->setImage(ui::Image::named("s_title_back_app"));
  back->setTitleColor(ui::Color::whiteColor());
  back->setAccessibilityIdentifier("avatarBack");
  back->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->backAction();
  });
  titleView_->addSubview(back);
  const auto me = KWLUtility::currentUser();
  // Testing the user's ID first keeps two users without an ID from counting as the same person.
  if (user_ && user_->userID() && me && me->userID() == user_->userID()) {
    const bool english = KWLUtility::checkLanguageEN();
    // Both frames end at the right edge: on a 375-point screen the English one starts at 235, the
    // other at 275.
    changeButton_ = std::make_shared<ui::Button>(english ? ui::Rect{w - 140, 20, 140, 34} : ui::Rect{w - 100, 20, 100, 34});
    changeButton_->setBackgroundColor(ui::Color::clearColor());
    changeButton_->setTitle(KWLLocalizedString("更改头像"));
    changeButton_->titleLabel().setFont(KWLConfig::baseFontWithSize(16, KWLConfig::fontWeight("Medium")));
    changeButton_->setAccessibilityIdentifier("avatarChange");
    changeButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      if (auto s = weak.lock()) s->changeAvatar();
    });
    titleView_->addSubview(changeButton_);
  }
  view()->setBackgroundColor(ui::Color::blackColor());
  scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 64, w, h - 64});
  scrollView_->setClipsToBounds(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setAlwaysBounceHorizontal(false);
  scrollView_->setAlwaysBounceVertical(true);
  scrollView_->setBounces(false);
  scrollView_->setBackgroundColor(ui::Color::clearColor());
  emptyView_ = std::make_shared<ui::View>(scrollView_->frame());
  emptyView_->setBackgroundColor(ui::Color::blackColor());
  pinch_ = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& recognizer) {
    auto s = weak.lock();
    if (s) s->pinchZoom(recognizer.state(), static_cast<ui::PinchGestureRecognizer&>(recognizer).scale());
  });
  scrollView_->addGestureRecognizer(pinch_);
  view()->addSubview(emptyView_);
  view()->addSubview(scrollView_);
  // Added last so that the bar draws over the scroll view, which does not clip its content at
  // scale 1.
  view()->addSubview(titleView_);
  avatarObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChangeAvatarNotification, [weak](const foundation::Notification& note) {
        auto s = weak.lock();
        // The cast is unchecked: whoever posts this notification must pass a KWLMedia as its
        // object. A null object or a media without an image URL is ignored, and the present
        // picture stays.
        const auto* media = static_cast<const KWLMedia*>(note.object);
        if (!s || !media || !media->imageURL()) return;
        s->avatarURL_ = media->imageURL();
        s->load(*s->avatarURL_);
      });
}

// viewDidLoad sized everything from the screen; here the frames follow the view's own bounds,
// which change on rotation. imageView_ is null until a first picture has arrived.
void KWLAvatarViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  const ui::Rect b = view()->bounds();
  scrollView_->setFrame({0, 64, b.width(), b.height() - 64});
  emptyView_->setFrame(scrollView_->frame());
  if (imageView_) imageView_->setFrame({0, 0, b.width(), b.height() - 64});
  titleView_->setFrame({0, 0, b.width(), 64});
  titleLabel_->setFrame({60, 30, b.width() - 120, 24});
}

void KWLAvatarViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  if (!requestImageView_) {
    requestImageView_ = std::make_shared<ui::ImageView>(scrollView_->frame());
    requestImageView_->setBackgroundColor(ui::Color::blackColor());
  }
  titleLabel_->setText(user_ ? user_->userName().value_or("") : "");
  if (user_ && user_->avatarURL()) load(*user_->avatarURL());
}

void KWLAvatarViewController::load(const std::string& url) {
  // A change notification can come after viewDidLoad but before the first appearance, so the
  // loader is created here too if needed.
  if (!requestImageView_) requestImageView_ = std::make_shared<ui::ImageView>(scrollView_->frame());
  std::weak_ptr<KWLAvatarViewController> weak = std::static_pointer_cast<KWLAvatarViewController>(shared_from_this());
  requestImageView_->setImageWithURL(url, nullptr, [weak](foundation::Result<std::shared_ptr<const ui::Image>> image) {
    auto s = weak.lock();
    // A failed or empty result leaves the picture already shown in place.
    if (s && image.ok() && image.value()) s->displayImage(image.value());
  });
}

// Builds a new image view instead of reusing the old one, so no zoom transform carries over to the
// next picture.
void KWLAvatarViewController::displayImage(std::shared_ptr<const ui::Image> image) {
  if (imageView_) imageView_->removeFromSuperview();
  zoomScale_ = 1;
  const ui::Rect b = view()->bounds();
  imageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, b.width(), b.height() - 64});
  imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
  imageView_->setClipsToBounds(true);
  imageView_->setBackgroundColor(ui::Color::blackColor());
  imageView_->setImage(std::move(image));
  imageView_->setAccessibilityIdentifier("avatarImage");
  // A zoomed predecessor may have left a larger content size and a shifted offset, so both are
  // reset to the unzoomed picture.
  scrollView_->setContentOffset({0, 0});
  scrollView_->setContentSize(imageView_->bounds().size);
  scrollView_->addSubview(imageView_);
}

void KWLAvatarViewController::backAction() { dismissViewController(true, nullptr); }

// Only presents the picker; the chosen picture comes back through the notification observed in
// viewDidLoad.
void KWLAvatarViewController::changeAvatar() {
  auto picker = KWLShellHooks::makeScreen("avatarPicker", user_);
  if (!picker) {
    foundation::logInfo("KWLAvatarViewController", "no avatar picker in this build");
    return;
  }
  presentViewController(picker, true, nullptr);
}

// Does not bound the scale, because a pinch passes values beyond the limits on purpose. Without a
// picture it only records the scale, which displayImage later sets back to 1.
void KWLAvatarViewController::applyZoom(double scale) {
  zoomScale_ = scale;
  if (!imageView_) return;
  // The picture grows about the middle of what is shown, and the scroll view's content
  // grows with it so a zoomed picture can be moved around.
  const ui::Rect visible = scrollView_->bounds();
  const ui::Size content = scrollView_->contentSize();
  // The middle of the visible area as a fraction of the content, taken before size and offset
  // change. With 375 points visible at offset 0 in 375 of content it is 0.5; at scale 2 the
  // content is 750 wide and the offset becomes 0.5 * 750 - 187.5 = 187.5. Empty content counts as
  // centred, which avoids dividing by zero.
  const double fx = content.width > 0 ? (visible.x() + visible.width() / 2) / content.width : 0.5;
  const double fy = content.height > 0 ? (visible.y() + visible.height() / 2) / content.height : 0.5;
  // Relies on bounds ignoring the transform, so repeated calls scale from the unzoomed size and do
  // not compound.
  const ui::Size base = imageView_->bounds().size;
  // Below scale 1 the content keeps its full size, so the shrunken picture sits centred in it.
  const ui::Size zoomed{base.width * std::max(scale, 1.0), base.height * std::max(scale, 1.0)};
  imageView_->setTransform(ui::AffineTransform::scale(scale, scale));
  imageView_->setCenter({zoomed.width / 2, zoomed.height / 2});
  // A zoomed picture stays out from under the title bar.
  scrollView_->setClipsToBounds(scale > 1);
  scrollView_->setContentSize(zoomed);
  // Keeps the offset from showing space beyond the picture's edges. The inner max holds the upper
  // limit at 0 or more, as std::clamp needs when the content is narrower than the visible area.
  const double x = std::clamp(fx * zoomed.width - visible.width() / 2, 0.0, std::max(0.0, zoomed.width - visible.width()));
  const double y = std::clamp(fy * zoomed.height - visible.height() / 2, 0.0, std::max(0.0, zoomed.height - visible.height()));
  scrollView_->setContentOffset({x, y});
}

void KWLAvatarViewController::setZoomScale(double scale, bool animated) {
  const double bounded = std::clamp(scale, kMinimumZoomScale, kMaximumZoomScale);
  if (!animated || !imageView_) return applyZoom(bounded);
  std::weak_ptr<KWLAvatarViewController> weak = std::static_pointer_cast<KWLAvatarViewController>(shared_from_this());
  // Recorded ahead of the animation, so zoomScale() and a pinch that begins meanwhile use the
  // target scale.
  zoomScale_ = bounded;
  ui::View::animate(0.25, [weak, bounded] {
    if (auto s = weak.lock()) s->applyZoom(bounded);
  });
}

void KWLAvatarViewController::pinchZoom(ui::GestureState state, double pinchScale) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative scales.
  if (!imageView_ || !(pinchScale > 0)) return;
  switch (state) {
    case ui::GestureState::Began:
      // Pinch scales are relative to the start of the gesture, so every later step multiplies this
      // stored value and not the scale last applied.
      pinchStartScale_ = zoomScale_;
      [[fallthrough]];
    case ui::GestureState::Changed:
      // Past the bounds the picture follows the fingers at half the rate.
      {
        double wanted = pinchStartScale_ * pinchScale;
        // From a start of 2, a pinch of 2 wants 4 and gets 3.5; from 1, a pinch of 0.5 wants 0.5
        // and gets 0.75.
        if (wanted > kMaximumZoomScale) wanted = kMaximumZoomScale + (wanted - kMaximumZoomScale) / 2;
        if (wanted < kMinimumZoomScale) wanted = kMinimumZoomScale - (kMinimumZoomScale - wanted) / 2;
        applyZoom(wanted);
      }
      break;
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled:
      // setZoomScale clamps, so 3.5 springs back to 3 and 0.75 to 1, while a scale within the
      // limits stays as it is.
      setZoomScale(zoomScale_, true);
      break;
    default:
      break;
  }
}
