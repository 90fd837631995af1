/*
 * Builds the two-column chooser, plays its entry and carries a tap through to the delegate. The
 * columns are laid out below the bottom edge when the view loads and slide in once it has
 * appeared, which is also when the avatar question may come up. A photo tap closes the chooser and
 * reports 0; a live tap passes the device check and then the permission answer, and ends in a
 * report of 1, a banner or an offer of real-name verification. Blocks that wait for an answer hold
 * the chooser weakly, and those that run after closing carry their own copy of the delegate.
 */
#include "broadcast/KWLBroadcastSelectViewController.h"

#include "account/KWLRealNameAuthStepOneViewController.h"
#include "account/KWLRealNameViewModel.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "app/ui/KWLConfig.h"
#include "broadcast/KWLBroadcastSelectDelegate.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "models/account/KWLRealNameCertificate.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/VisualEffectView.h"
#include "settings/KWLAuthorizationView.h"

namespace {
std::string localized(const char* text) { return KWLUtility::KWLLocalizedString(text); }
const ui::Color kGrey = ui::Color::rgb255(96, 96, 96);

// The server's answer to "may I broadcast": real names are required, and the review state.
void serverPermission(std::function<void(std::shared_ptr<KWLAccAuthenticationModel>)> success,
                      std::function<void()> failure, rx::DisposablePtr& request) {
  // The subscription goes into the caller's handle so that the caller can dispose of it. Every
  // error ends in the same failure callback, without its details.
  request = KWLNetworkingManagerBroadcast::checkStartBroadcastPermission().subscribe(
      [success](const std::shared_ptr<KWLAccAuthenticationModel>& model) { success(model); },
      [failure](const rx::Error&) { failure(); });
}
}  // namespace

void KWLBroadcastButton::setHighlighted(bool highlighted) {
  // No standard highlight: the button zooms while pressed.
  const bool was = isHighlighted();
  // The old state is read before this call because the base class overwrites it. Comparing the two
  // afterwards lets a repeated call with the same value return without starting the zoom again.
  ui::Control::setHighlighted(highlighted);
  if (was == highlighted) return;
  setBackgroundColor(ui::Color::clearColor());
  auto self = std::static_pointer_cast<ui::View>(shared_from_this());
  const double scale = highlighted ? 1.2 : 1.0;
  ui::View::animate(0.1, [self, scale] { self->setTransform(ui::AffineTransform::scale(scale, scale)); });
}

KWLBroadcastSelectViewController::KWLBroadcastSelectViewController() {
  setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
}

KWLBroadcastSelectViewController::~KWLBroadcastSelectViewController() {
  // The handle is empty when no server check was made, for instance when an injected check
  // answered instead.
  if (permissionRequest_) permissionRequest_->dispose();
}

// Creates the columns, buttons and labels that the header's accessors dereference, so those
// accessors may be used only after the view has loaded.
void KWLBroadcastSelectViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  const ui::Rect screen = ui::Screen::main().bounds();
  const double W = screen.size.width;
  const double H = screen.size.height;
  view()->setBackgroundColor(ui::Color::clearColor());

  auto backdrop = std::make_shared<ui::VisualEffectView>(ui::BlurEffectStyle::ExtraLight, view()->bounds());
  backdrop->setBackgroundColor(ui::Color::whiteColor().withAlpha(0.84));
  view()->addSubview(backdrop);
  auto holder = std::make_shared<ui::View>(view()->bounds());
  holder->setBackgroundColor(ui::Color::clearColor());
  view()->addSubview(holder);

  // The button side leaves 25 points on both sides within its column: at W = 375 the side is 112.5
  // and the column 162.5 wide. The photo column runs from 25 to W / 2, where the broadcast column
  // begins.
  const double side = (W - 150) / 2;
  const bool english = foundation::UserDefaults::standard().string(KWLLanguageSettingsKey).value_or("") == "en";
  std::weak_ptr<KWLBroadcastSelectViewController> weak =
      std::static_pointer_cast<KWLBroadcastSelectViewController>(shared_from_this());
  // Builds one column and stores its button and label in the members passed by reference; the
  // container is returned because the entry animation moves it as a whole.
  auto column = [&](double x, const char* image, const char* text, double labelHeight,
                    std::shared_ptr<KWLBroadcastButton>& button, std::shared_ptr<ui::Label>& label) {
    // The frame starts at the screen's bottom edge, so the column is out of sight until
    // animationWithView shifts it up. The frame itself stays there; only the transform changes.
    auto container = std::make_shared<ui::View>(ui::Rect{x, H, (W - 50) / 2, W});
    container->setBackgroundColor(ui::Color::clearColor());
    button = std::make_shared<KWLBroadcastButton>(ui::Rect{25, 0, side, side});
    button->setImage(ui::Image::named(image));
    container->addSubview(button);
    label = std::make_shared<ui::Label>(ui::Rect{0, side + 11, W / 2 - 25, labelHeight});
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(2);
    label->setFont(ui::Font::systemFont(14, "Regular"));
    label->setTextColor(kGrey);
    label->setText(localized(text));
    container->addSubview(label);
    holder->addSubview(container);
    return container;
  };
  // On screens up to 320 wide the English caption gets a height of 34, room for its second line;
  // otherwise 16 is enough for one line.
  photoContainer_ = column(25, "photo_btn_normal", "限时照片", english && W <= 320 ? 34 : 16, photoBtn_, photoLabel_);
  broadcastContainer_ = column(W / 2, "live", "视频直播", 16, broadcastBtn_, broadcastLabel_);
  photoBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->photoBtnAction();
  });
  broadcastBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->broadcastBtnAction();
  });

  lineView_ = std::make_shared<ui::View>(ui::Rect{0, H - 53.5, W, 0.5});
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  holder->addSubview(lineView_);
  cancelBtn_ = std::make_shared<ui::Button>(ui::Rect{0, H - 53, W, 53});
  cancelBtn_->setTitle(localized("取消"));
  cancelBtn_->titleLabel().setFont(ui::Font::systemFont(18, "Regular"));
  cancelBtn_->setTitleColor(kGrey);
  cancelBtn_->setUserInteractionEnabled(false);  // until the entry animation ends
  cancelBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->dismiss();
  });
  holder->addSubview(cancelBtn_);
}

void KWLBroadcastSelectViewController::viewDidAppear(bool animated) {
  KWLBaseViewController::viewDidAppear(animated);
  std::weak_ptr<KWLBroadcastSelectViewController> weak =
      std::static_pointer_cast<KWLBroadcastSelectViewController>(shared_from_this());
  animationWithView(photoContainer_, nullptr);
  // The second column starts 0.03 s after the first and so finishes last, which is why its
  // completion is the one that enables the cancel button, about 0.68 s after the view appeared.
  foundation::afterSeconds(0.03, [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->animationWithView(s->broadcastContainer_, [weak] {
      if (auto t = weak.lock()) t->cancelBtn_->setUserInteractionEnabled(true);
    });
  });
  auto user = KWLUtility::currentUser();
  // An unknown avatar state counts as not default, so the question comes only when the user is
  // known to have the default picture. Once an upload has begun, a later appearance of this view
  // doesn't ask again.
  if (user && user->isDefaultAvatar().value_or(false) && !isUploadAvatar_) {
    auto alert = ui::AlertView::alert("", localized("发表内容前，请设置您的头像"), {}, localized("取消"),
                                      {localized("设置头像")});
    alert->onClick = [weak](ui::AlertView& shown, long index) {
      auto s = weak.lock();
      if (!s) return;
      // Declining closes the whole chooser, so a user with the default avatar can't go on to
      // either choice from here.
      if (index == shown.cancelButtonIndex()) {
        s->dismissViewController(true);
        return;
      }
      auto picker = std::make_shared<KWLPhotoTabBarController>(2);
      picker->setUploadDelegate(std::static_pointer_cast<KWLPhotoTabBarUpLoadingDelegate>(s));
      s->presentViewController(picker, true);
    };
    alert->show();
  }
}

// Three chained steps make the bounce, and each shift is measured from the untouched frame, not
// from the step before. With H = 667 the rise is -461: the column's top reaches 206, drops to 236
// and settles at 226. Because the shifts are absolute, playing the entry again ends at the same
// place.
void KWLBroadcastSelectViewController::animationWithView(const std::shared_ptr<ui::View>& container,
                                                         std::function<void()> completion) {
  const double H = ui::Screen::main().bounds().size.height;
  const double rise = -(H - kEntryTop);
  ui::View::animate(
      0.25, [container, rise] { container->setTransform(ui::AffineTransform::translation(0, rise)); },
      [container, rise, completion](bool) {
        ui::View::animate(
            0.2, [container, rise] { container->setTransform(ui::AffineTransform::translation(0, rise + 30)); },
            [container, rise, completion](bool) {
              ui::View::animate(
                  0.2, [container, rise] { container->setTransform(ui::AffineTransform::translation(0, rise + 20)); },
                  [completion](bool) {
                    if (completion) completion();
                  });
            });
      });
}

void KWLBroadcastSelectViewController::offer(long type) {
  if (auto d = delegate_.lock()) d->showBroadcastSelectVCWithType(type);
}

void KWLBroadcastSelectViewController::photoBtnAction() {
  // The delegate is copied out because the chooser may already be gone when the completion runs;
  // capturing the chooser weakly could lose the choice.
  std::weak_ptr<KWLBroadcastSelectDelegate> delegate = delegate_;
  dismissViewController(false, [delegate] {
    if (auto d = delegate.lock()) d->showBroadcastSelectVCWithType(0);
  });
}

void KWLBroadcastSelectViewController::broadcastBtnAction() {
  // A true answer means the authorization view has to be shown, and the live path stops there. The
  // server is asked only after a tap for which this check answers false.
  if (KWLAuthorizationView::checkAuthorizationInfo(4)) {
    KWLAuthorizationView::showAuthorizationViewWithType(4, nullptr);
    return;
  }
  checkBroadcastPermission();
}

void KWLBroadcastSelectViewController::showBanner(const std::string& text) {
  ui::TopBarMessageOptions options;
  options.offsetY = 20;
  ui::TopBarMessage::show(*view(), text, options);
}

// Both outcomes may arrive after the chooser has closed, so each locks the weak pointer first and
// does nothing when it is gone.
void KWLBroadcastSelectViewController::checkBroadcastPermission() {
  std::weak_ptr<KWLBroadcastSelectViewController> weak =
      std::static_pointer_cast<KWLBroadcastSelectViewController>(shared_from_this());
  auto success = [weak](std::shared_ptr<KWLAccAuthenticationModel> model) {
    auto s = weak.lock();
    if (!s) return;
    // The pair the chooser decides on: whether real names are required, and the review state.
    const bool required = model && model->isRealNameCertEnable();
    const std::int64_t state = model ? kwl_realnameStatus(model->realNameCert()) : 0;
    // When real names are not required the review state doesn't matter. When they are, state 2
    // goes live, state 1 only shows the waiting banner, and any other value, such as 0, offers
    // verification.
    if (!required || state == 2) {
      s->permitBroadcast();
    } else if (state == 1) {
      s->showBanner(localized("您的实名认证正在审核，请耐心等待"));
    } else {
      auto alert = ui::AlertView::alert("", localized("您需要进行实名认证才能开播"), {}, localized("取消"),
                                        {localized("去认证")});
      alert->onClick = [weak](ui::AlertView& shown, long index) {
        auto t = weak.lock();
        if (!t || index == shown.cancelButtonIndex()) return;
        std::weak_ptr<KWLBroadcastSelectViewController> again = t;
        // The form reports a submission to this chooser, which shows the banner in its own view.
        // Submitting doesn't start a broadcast: the user has to tap live again, and the permission
        // is asked anew.
        auto form = std::make_shared<KWLRealNameViewModel>(nullptr, nullptr, [again](const auto&) {
          if (auto u = again.lock()) u->showBanner(localized("提交成功，正在审核"));
        });
        auto step = std::make_shared<KWLRealNameAuthStepOneViewController>(form);
        step->setIsFromBroadcast(true);
        t->presentViewController(std::make_shared<KWLBaseNavigationController>(step), true);
      };
      alert->show();
    }
  };
  auto failure = [weak] {
    if (auto s = weak.lock()) s->showBanner(localized("请检查网络连接"));
  };
  // An injected check replaces the server request entirely but gets the same two callbacks, so the
  // decisions above apply to it as well.
  if (permissionCheck_) {
    permissionCheck_(success, failure);
  } else {
    serverPermission(success, failure, permissionRequest_);
  }
}

// Reached only when the permission answer allows a broadcast. The delegate hears of it after the
// closing animation, so it can present the live screen without this chooser in the way.
void KWLBroadcastSelectViewController::permitBroadcast() {
  std::weak_ptr<KWLBroadcastSelectDelegate> delegate = delegate_;
  dismissViewController(true, [delegate] {
    if (auto d = delegate.lock()) d->showBroadcastSelectVCWithType(1);
  });
}

void KWLBroadcastSelectViewController::dismiss() { dismissViewController(true); }

void KWLBroadcastSelectViewController::uploadingAvatar() {
  // Set when the upload starts, not when it succeeds, so that viewDidAppear already skips the
  // avatar question while the upload is running.
  isUploadAvatar_ = true;
  const ui::Rect bounds = view()->bounds();
  coverMask_ = std::make_shared<ui::View>(bounds);
  coverMask_->setBackgroundColor(ui::Color::blackColor().withAlpha(0.5));
  // The mask goes in before the label, which keeps the text above the dimming; it also covers the
  // columns and the cancel button until the upload has ended.
  view()->addSubview(coverMask_);
  remindLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 120, bounds.size.width, 20});
  remindLabel_->setTextAlignment(ui::TextAlignment::Center);
  remindLabel_->setTextColor(ui::Color::whiteColor());
  remindLabel_->setText(localized("请稍后..."));
  view()->addSubview(remindLabel_);
}

void KWLBroadcastSelectViewController::uploadAvatarSuccess(bool success) {
  std::weak_ptr<KWLBroadcastSelectViewController> weak =
      std::static_pointer_cast<KWLBroadcastSelectViewController>(shared_from_this());
  if (success) {
    // The fade holds the mask and label itself, so they are removed from the view even if the
    // chooser is released during the 0.25 s. The members are cleared only at the end.
    auto mask = coverMask_;
    auto label = remindLabel_;
    ui::View::animate(
        0.25,
        [mask, label] {
          if (mask) mask->setAlpha(0);
          if (label) label->setAlpha(0);
        },
        [weak, mask, label](bool) {
          if (mask) mask->removeFromSuperview();
          if (label) label->removeFromSuperview();
          if (auto s = weak.lock()) {
            s->coverMask_.reset();
            s->remindLabel_.reset();
          }
        });
    showBanner(localized("头像上传成功"));
    return;
  }
  // After a failure the mask stays up and the label turns into the error text. It can be read for
  // 2 s, then the chooser closes without reporting a choice.
  if (remindLabel_) remindLabel_->setText(localized("上传失败"));
  foundation::afterSeconds(2, [weak] {
    if (auto s = weak.lock()) s->dismissViewController(true);
  });
}
