/*
 * Builds a two-tab screen, swaps the built-in tab bar for its own, and sends each chosen picture
 * to its destination. Loading the view creates the bar and both tabs, which call back into this
 * controller as their delegate. A picture arrives through usePhoto, where the type fixed at
 * construction decides between publishing, avatar upload and handing over. An avatar upload
 * carries on after the screen has been dismissed.
 */
#include "photos/KWLPhotoTabBarController.h"

#include "account/KWLOptimizeUserViewController.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLMedia.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "network/KWLNetworkingManager+Session.h"
#include "photos/KWLPhotoCameraViewController.h"
#include "photos/KWLPhotoPickerController.h"
#include "photos/KWLPhotoPublishViewController.h"
#include "photos/KWLPhotoUpload.h"
#include "profile/KWLProfileCardView.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"

KWLPhotoTabBarController::KWLPhotoTabBarController(long uploadingType) : type_(uploadingType) {
  setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
}

KWLPhotoTabBarController::~KWLPhotoTabBarController() = default;

// The bar is created in viewDidLoad, so the view is loaded first; otherwise an early call would
// dereference a null pointer.
KWLPhotoTabBar& KWLPhotoTabBarController::photoTabBar() {
  loadViewIfNeeded();
  return *photoTabBar_;
}

void KWLPhotoTabBarController::viewDidLoad() {
  ui::TabBarController::viewDidLoad();
  // shared_from_this needs a shared_ptr that already owns the controller, so the view must not be
  // loaded from the constructor or for an instance on the stack.
  auto self = std::static_pointer_cast<KWLPhotoTabBarController>(shared_from_this());
  setDelegate(std::static_pointer_cast<ui::TabBarControllerDelegate>(self));
  tabBar().setHidden(true);
  tabBar().removeFromSuperview();
  const double W = ui::Screen::main().size().width, H = ui::Screen::main().size().height;
  // On a 375 by 667 screen the bar starts at y = 623. The titles must keep the order of the
  // controllers in loadViewControllers, because photoTabBarSelected uses the reported index
  // unchanged.
  photoTabBar_ = std::make_shared<KWLPhotoTabBar>(ui::Rect(0, H - 44, W, 44),
                                                   std::vector<std::string>{KWLLocalizedString("相簿"), KWLLocalizedString("照相机")});
  photoTabBar_->setDelegate(std::static_pointer_cast<KWLPhotoTabBarDelegate>(self));
  loadViewControllers();
  view()->addSubview(photoTabBar_);
}

void KWLPhotoTabBarController::loadViewControllers() {
  auto self = std::static_pointer_cast<KWLPhotoTabBarController>(shared_from_this());
  album_ = std::make_shared<KWLPhotoPickerController>();
  // For a photo post another screen follows, hence "continue"; for the other types the choice ends
  // the picking, hence "confirm".
  album_->setNextButtonTitle(type_ == kTypePhotoPost ? KWLLocalizedString("继续") : KWLLocalizedString("确定"));
  album_->setPhotoTabBarDelegate(std::static_pointer_cast<KWLPhotoTabBarControllerDelegate>(self));
  camera_ = std::make_shared<KWLPhotoCameraViewController>();
  camera_->setPhotoTabBarDelegate(std::static_pointer_cast<KWLPhotoTabBarControllerDelegate>(self));
  camera_->view()->setFrame(ui::Screen::main().bounds());
  // Each tab gets its own navigation controller because usePhoto pushes the publish screen onto
  // whichever tab is selected.
  auto albumNav = std::make_shared<ui::NavigationController>(album_);
  albumNav->setNavigationBarHidden(true, false);
  auto cameraNav = std::make_shared<ui::NavigationController>(camera_);
  cameraNav->setNavigationBarHidden(true, false);
  setViewControllers({albumNav, cameraNav}, false);
}

void KWLPhotoTabBarController::viewWillAppear(bool animated) {
  ui::TabBarController::viewWillAppear(animated);
  ui::Application::shared().setStatusBarHidden(true, ui::StatusBarAnimation::None);
}

void KWLPhotoTabBarController::viewWillDisappear(bool animated) {
  ui::TabBarController::viewWillDisappear(animated);
  // The status bar belongs to the whole application, so what viewWillAppear hid is shown again
  // here and the configured style is put back for the next screen.
  ui::Application::shared().setStatusBarHidden(false, ui::StatusBarAnimation::Fade);
  ui::Application::shared().setStatusBarStyle(KWLConfig::statusBarStyle());
}

void KWLPhotoTabBarController::photoTabBarSelected(unsigned long index) { setSelectedIndex(index); }

void KWLPhotoTabBarController::photoTabBarClose() { hidePhotoTabBarController(); }

void KWLPhotoTabBarController::hidePhotoTabBarController() { dismissViewController(true); }

// Does nothing before the view has loaded, unlike photoTabBar(), which forces the load.
void KWLPhotoTabBarController::photoTabBarHide(bool hide) {
  if (photoTabBar_) photoTabBar_->setHidden(hide);
}

void KWLPhotoTabBarController::usePhoto(std::shared_ptr<const ui::Image> image) {
  if (!image) return;
  switch (type_) {
    case kTypePhotoPost: {
      // The bar is a subview of this controller's own view, not of the tab, so it would stay on
      // screen over the pushed publish screen.
      photoTabBarHide(true);
      auto publish = std::make_shared<KWLPhotoPublishViewController>();
      publish->setUploadImage(image);
      publish->view()->setFrame({0, 0, view()->bounds().size.width, view()->bounds().size.height});
      // A strong capture would close a cycle: this controller owns the tabs, the navigation stack
      // holds the publish screen, and that screen holds the callback.
      std::weak_ptr<KWLPhotoTabBarController> weak = std::static_pointer_cast<KWLPhotoTabBarController>(shared_from_this());
      publish->setCloseTabBarController([weak] {
        if (auto s = weak.lock()) s->photoTabBarClose();
      });
      if (auto* nav = dynamic_cast<ui::NavigationController*>(selectedViewController())) nav->pushViewController(publish, true);
      break;
    }
    case kTypeAvatar:
      uploadAvatar(std::move(image));
      break;
    case kTypeImage:
      if (auto d = delegate_.lock()) d->selectedImage(image);
      photoTabBarClose();
      break;
    default:
      break;
  }
}

// The delegate hears uploadingAvatar first and the result later. For a picture of 0x0 pixels the
// upload fails inside the call, so uploadAvatarSuccess(false) arrives even before the picker
// starts to close.
void KWLPhotoTabBarController::uploadAvatar(std::shared_ptr<const ui::Image> image) {
  if (!image) return;
  if (auto d = delegate_.lock()) d->uploadingAvatar();
  // The blocks hold the picker until the upload ends, as the delegate may be the picker.
  auto self = std::static_pointer_cast<KWLPhotoTabBarController>(shared_from_this());
  KWLPhotoUpload::upload(
      "/api/v4/uploadAvatar", foundation::Value::object(), image,
      [self](const foundation::Value& reply) {
        if (auto user = KWLUtility::currentUser()) {
          user->setIsDefaultAvatar(false);
          KWLUtility::setCurrentUser(user);
        }
        // Reported before the profile is fetched again, so the stored user may still carry the old
        // picture data at this moment.
        if (auto d = self->delegate_.lock()) d->uploadAvatarSuccess(true);
        KWLNetworkingManagerSession::readMeSuccess(
            [](const foundation::Value& me) {
              // Each level is checked before it is indexed; a reply without data.me leaves the
              // stored user as it is.
              if (!me.is_object() || !me.contains("data") || !me["data"].is_object() || !me["data"].contains("me")) return;
              if (auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(me["data"]["me"])) KWLUtility::setCurrentUser(user);
            },
            {});
        // Stays null when the reply has no data.media. The notification is still posted then, so
        // observers must expect a null object, and they must not keep the raw pointer, as nothing
        // here holds the media after this callback.
        std::shared_ptr<KWLMedia> media;
        if (reply.is_object() && reply.contains("data") && reply["data"].is_object() && reply["data"].contains("media")) {
          media = KWLBaseModel::objectWithKeyValues<KWLMedia>(reply["data"]["media"]);
        }
        // An open card of the signed-in user shows the new picture at once.
        if (media) KWLProfileCardView::shareInstance()->changeAvatar(media->imageURL());
        foundation::NotificationCenter::defaultCenter().post(KWLChangeAvatarNotification, media.get(),
                                                             foundation::Value{{"result", 1}});
      },
      [self] {
        if (auto d = self->delegate_.lock()) d->uploadAvatarSuccess(false);
      });
  photoTabBarClose();
}
