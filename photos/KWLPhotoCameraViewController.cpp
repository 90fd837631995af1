/*
 * Runs a shoot-then-confirm screen on top of a still camera. Appearing starts the camera and a
 * repeating timer that copies camera frames into a square preview. A successful snap freezes the
 * picture, stops both and slides up a panel with the use and retake buttons. Retaking starts them
 * again, while using hands the frozen picture to the tab bar delegate. Permission is checked at
 * each start, and a refusal sets bCameraError_, which blocks both later automatic starts and the
 * shutter. The button handlers assume viewDidLoad has already built the views.
 */
#include "photos/KWLPhotoCameraViewController.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "photos/KWLPhotoTabBarControllerDelegate.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/media/StillCamera.h"
#include "platform/services/PermissionCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

// The camera exists from construction, so camera() can be dereferenced before the view is loaded.
KWLPhotoCameraViewController::KWLPhotoCameraViewController() : camera_(std::make_unique<media::StillCamera>()) {}

KWLPhotoCameraViewController::~KWLPhotoCameraViewController() {
  // The timer callback holds only a weak reference, so the controller can be destroyed while the
  // timer is still scheduled. Invalidating it here ends the ticks.
  if (previewTimer_) previewTimer_->invalidate();
}

void KWLPhotoCameraViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  bCameraError_ = false;
  titleHeight_ = 52;
  const double W = ui::Screen::main().size().width, H = ui::Screen::main().size().height;
  auto root = view();
  root->setBackgroundColor(ui::Color::rgb255(26, 29, 33));
  // The buttons belong to this controller, so a strong reference in their actions would form a
  // cycle and keep the screen alive. shared_from_this also requires the controller to be owned by
  // a shared_ptr by now.
  std::weak_ptr<KWLPhotoCameraViewController> weak =
      std::static_pointer_cast<KWLPhotoCameraViewController>(shared_from_this());

  preview_ = std::make_shared<ui::ImageView>(ui::Rect(0, 52, W, W));
  preview_->setBackgroundColor(ui::Color::blackColor());
  preview_->setContentMode(ui::ContentMode::ScaleAspectFill);
  preview_->setClipsToBounds(true);
  root->addSubview(preview_);

  // Covers exactly the preview's rectangle and stays hidden until a snap, when it serves as the
  // black flash. With interaction off, touches pass through to the preview.
  coverView_ = std::make_shared<ui::View>(ui::Rect(0, 52, W, W));
  coverView_->setBackgroundColor(ui::Color::blackColor());
  coverView_->setHidden(true);
  coverView_->setUserInteractionEnabled(false);
  root->addSubview(coverView_);

  // Centres the 90-point shutter between the preview and a 44-point strip at the bottom. On a 375
  // x 667 screen the spare height is 667 - 561 = 106, so the gap is 44 + 53 = 97 and the button
  // starts at y = 480, 53 points below the preview's end at 427.
  const double snapBottomGap = 44 + (H - (52 + W + 44 + 90)) / 2;
  snapButton_ = std::make_shared<ui::Button>(ui::Rect((W - 90) / 2, H - snapBottomGap - 90, 90, 90));
  snapButton_->setImage(ui::Image::named("cameraBtnNormal"));
  snapButton_->setAccessibilityIdentifier("camera.snap");
  snapButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->snapButtonAction();
  });
  // The offset of 30 is (90 - 30) / 2, which puts this button on the shutter's vertical centre.
  // The shutter must therefore be created first.
  reverseButton_ = std::make_shared<ui::Button>(ui::Rect(56, snapButton_->frame().origin.y + 30, 30, 30));
  reverseButton_->setBackgroundImage(ui::Image::named("icon_record_cam"), ui::ControlStates::Normal);
  reverseButton_->setBackgroundImage(ui::Image::named("icon_record_cam_selected"), ui::ControlStates::Selected);
  reverseButton_->setAccessibilityIdentifier("camera.switch");
  reverseButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->switchButtonAction();
  });
  root->addSubview(reverseButton_);
  root->addSubview(snapButton_);

  firstTitleView_ = std::make_shared<ui::View>(ui::Rect(0, 0, W, 52));
  firstTitleView_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.9));
  closeButton_ = std::make_shared<ui::Button>(ui::Rect(0, 0, 52, 52));
  closeButton_->setImage(ui::Image::named("photo_close_normal"), ui::ControlStates::Normal);
  closeButton_->setImage(ui::Image::named("photo_close_selected"), ui::ControlStates::Selected);
  closeButton_->setAccessibilityIdentifier("camera.close");
  closeButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->closeButtonAction();
  });
  firstTitleView_->addSubview(closeButton_);
  auto title = std::make_shared<ui::Label>(ui::Rect((W - 200) / 2, 10, 200, 32));
  title->setText(KWLLocalizedString("相机"));
  title->setTextAlignment(ui::TextAlignment::Center);
  title->setTextColor(ui::Color::whiteColor());
  title->setFont(KWLConfig::baseMediumFontWithSize(17));
  firstTitleView_->addSubview(title);
  root->addSubview(firstTitleView_);

  // The resting place of the confirm panel is just below the screen, with 120 points for two
  // 60-point buttons. switchTitleView works out both panel positions from this rectangle, so it
  // must be set before the first appearance.
  selectCoverFrame_ = {0, H, W, 120};
  selectCoverView_ = std::make_shared<ui::View>(selectCoverFrame_);
  selectCoverView_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.2));
  useButton_ = std::make_shared<ui::Button>(ui::Rect(0, 0, W, 60));
  useButton_->setTitle(KWLLocalizedString("使用照片"));
  useButton_->setTitleColor(ui::Color::whiteColor());
  useButton_->titleLabel().setFont(KWLConfig::baseLightFontWithSize(18));
  useButton_->setBackgroundColor(ui::Color::rgb255(255, 82, 89));
  useButton_->setAccessibilityIdentifier("camera.use");
  useButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->okButtonAction();
  });
  retakeButton_ = std::make_shared<ui::Button>(ui::Rect(0, 60, W, 60));
  retakeButton_->setTitle(KWLLocalizedString("重拍"));
  retakeButton_->setTitleColor(ui::Color::whiteColor());
  retakeButton_->titleLabel().setFont(KWLConfig::baseLightFontWithSize(18));
  retakeButton_->setBackgroundColor(ui::Color::white(154 / 255.0));
  retakeButton_->setAccessibilityIdentifier("camera.retake");
  retakeButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->reSnapButtonAction();
  });
  selectCoverView_->addSubview(useButton_);
  selectCoverView_->addSubview(retakeButton_);
  // Added last so that the raised panel is drawn above the other controls.
  root->addSubview(selectCoverView_);
}

void KWLPhotoCameraViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  // Each appearance returns to shooting mode, even if the screen was left while a photo was
  // waiting for confirmation.
  switchTitleView(1);
  // After a refusal the flag stays set until the view is loaded again, so coming back to the
  // screen doesn't repeat the alert.
  if (!bCameraError_) startCamera();
}

void KWLPhotoCameraViewController::viewWillDisappear(bool animated) {
  KWLBaseViewController::viewWillDisappear(animated);
  stopCamera();
}

// Has three outcomes: ask for permission and return, explain a refusal and return, or run the
// camera. Without a permission center the camera counts as authorized.
void KWLPhotoCameraViewController::startCamera() {
  auto center = services::PermissionCenter::shared();
  const auto status = center ? center->status(services::PermissionKind::Camera) : services::PermissionStatus::Authorized;
  std::weak_ptr<KWLPhotoCameraViewController> weak =
      std::static_pointer_cast<KWLPhotoCameraViewController>(shared_from_this());
  if (status == services::PermissionStatus::NotDetermined && center) {
    center->requestAccess(services::PermissionKind::Camera, [weak](services::PermissionStatus) {
      // The reply's own status is ignored. startCamera runs again on the main queue and reads the
      // status afresh, and only if the screen is still showing, so a late answer can't start the
      // camera behind another screen.
      foundation::mainQueue().async([weak] {
        auto s = weak.lock();
        if (s && s->isAppearingOrAppeared()) s->startCamera();
      });
    });
    return;
  }
  if (status != services::PermissionStatus::Authorized) {
    // The capture component's permission error (code 10): explained once, then the screen
    // stays without a preview.
    bCameraError_ = true;
    tipAlert();
    return;
  }
  camera_->startRunning();
  camera_->setFocusOnTap(true);
  // Guards against a second timer when the camera is started again without a stop in between. The
  // preview is refreshed about 15 times a second.
  if (!previewTimer_) {
    previewTimer_ = foundation::Timer::scheduledSeconds(1.0 / 15, true, [weak](foundation::Timer&) {
      if (auto s = weak.lock()) s->refreshPreview();
    });
  }
}

// May run twice in a row, for example on a snap and then on leaving the screen. Resetting the
// pointer lets the second call skip the timer and lets the next startCamera create a new one.
void KWLPhotoCameraViewController::stopCamera() {
  camera_->stopRunning();
  camera_->setFocusOnTap(false);
  if (previewTimer_) previewTimer_->invalidate();
  previewTimer_.reset();
}

void KWLPhotoCameraViewController::refreshPreview() {
  // Once the camera has stopped, the preview may be showing the frozen still, which a refresh must
  // not replace.
  if (!camera_->isRunning()) return;
  if (auto picture = camera_->previewPicture()) {
    preview_->setImage(ui::Image::fromRGBA(picture->width, picture->height, picture->rgba.data(), 1));
  }
}

// Mode 1 is shooting and mode 2 is confirming a taken photo; other values change nothing. The
// animation blocks hold weak references, so a controller released during the 0.3 seconds is simply
// skipped.
void KWLPhotoCameraViewController::switchTitleView(int mode) {
  std::weak_ptr<KWLPhotoCameraViewController> weak =
      std::static_pointer_cast<KWLPhotoCameraViewController>(shared_from_this());
  if (mode == 1) {
    ui::View::animate(
        0.3,
        [weak] {
          auto s = weak.lock();
          if (!s) return;
          s->firstTitleView_->setHidden(false);
          s->snapButton_->setHidden(false);
          s->reverseButton_->setHidden(false);
          s->selectCoverView_->setFrame(s->selectCoverFrame_);
        },
        [weak](bool) {
          auto s = weak.lock();
          if (!s) return;
          // The tab bar returns only when the animation has finished and the panel has left the
          // bottom of the screen. Mode 2 does the reverse and hides the bar before the panel moves
          // up.
          if (auto d = s->photoTabBarDelegate_.lock()) d->photoTabBarHide(false);
        });
  } else if (mode == 2) {
    if (auto d = photoTabBarDelegate_.lock()) d->photoTabBarHide(true);
    ui::View::animate(0.3, [weak] {
      auto s = weak.lock();
      if (!s) return;
      s->firstTitleView_->setHidden(true);
      s->snapButton_->setHidden(true);
      s->reverseButton_->setHidden(true);
      ui::Rect f = s->selectCoverFrame_;
      // Raises the panel by its own height: on a 667-point screen its top goes from 667 to 547.
      // The stored frame is copied, not changed, so mode 1 can put the panel back.
      f.origin.y -= f.size.height;
      s->selectCoverView_->setFrame(f);
    });
  }
}

void KWLPhotoCameraViewController::snapButtonAction() {
  if (bCameraError_) return;
  coverView_->setHidden(false);
  coverView_->setBackgroundColor(ui::Color::blackColor());
  // The blocks hold the cover view itself, so the fade completes and hides it even if the
  // controller goes away. The flash plays before the capture result is known, so a failed capture
  // flashes too.
  auto cover = coverView_;
  ui::View::animate(
      0.5, [cover] { cover->setBackgroundColor(ui::Color::clearColor()); }, [cover](bool) { cover->setHidden(true); });
  auto still = camera_->capture();
  if (!still.ok()) return;  // the preview keeps running; the user can press again
  avatar_ = ui::Image::fromRGBA(still.value().width, still.value().height, still.value().rgba.data(), 1);
  // stopCamera must follow, because the timer's next tick would otherwise draw a live frame over
  // the still.
  preview_->setImage(avatar_);
  stopCamera();
  switchTitleView(2);
}

// Only passes the picture on when the delegate is alive and says it accepts one. Leaving the
// screen is up to the delegate.
void KWLPhotoCameraViewController::okButtonAction() {
  auto d = photoTabBarDelegate_.lock();
  if (d && d->respondsToUsePhoto()) d->usePhoto(avatar_);
}

// avatar_ keeps the rejected picture until another capture succeeds; it is not cleared here.
void KWLPhotoCameraViewController::reSnapButtonAction() {
  startCamera();
  switchTitleView(1);
}

void KWLPhotoCameraViewController::switchButtonAction() {
  reverseButton_->setSelected(!reverseButton_->isSelected());
  camera_->rotateCamera();
}

void KWLPhotoCameraViewController::closeButtonAction() {
  // Stops the camera before telling the delegate, so capture has ended whatever the delegate does
  // with the screen.
  stopCamera();
  if (auto d = photoTabBarDelegate_.lock()) d->photoTabBarClose();
}

void KWLPhotoCameraViewController::tipAlert() {
  auto alert = ui::AlertView::alert(KWLLocalizedString("如何启用相机"), KWLLocalizedString("点击【去设置】，找到【相机】开启即可"),
                                    {}, KWLLocalizedString("取消"), {KWLLocalizedString("去设置")});
  alert->onClick = [](ui::AlertView&, long index) {
    // Index 1 is the settings button. Any other index, such as cancel, does nothing here.
    if (index == 1) ui::Application::shared().openURL("app-settings:");
  };
  alert->show();
}
