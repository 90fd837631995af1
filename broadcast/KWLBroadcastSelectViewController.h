#pragma once
// A chooser between a time-limited photo post and a live broadcast, presented over the
// screen below it: two columns slide up with a small bounce over a light blurred backdrop.
// Posting needs an avatar of the user's own (the chooser offers to upload one first);
// live first checks the device permissions, then asks the server whether the user may
// broadcast, which can lead into real-name verification. The choice goes to the delegate
// (0 photo post, 1 live broadcast) once the chooser has closed. Main queue only.
#include <functional>
#include <memory>

#include "app/ui/KWLBaseViewController.h"
#include "photos/KWLPhotoTabBarController.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/Button.h"

class KWLAccAuthenticationModel;
class KWLBroadcastSelectDelegate;
namespace ui {
class Label;
}

// A button whose pressed look is a zoom to 1.2 (0.1 s) instead of the standard highlight.
class KWLBroadcastButton : public ui::Button {
 public:
  using ui::Button::Button;
  void setHighlighted(bool highlighted) override;
};

class KWLBroadcastSelectViewController : public KWLBaseViewController, public KWLPhotoTabBarUpLoadingDelegate {
 public:
  static constexpr double kEntryTop = 206;

  KWLBroadcastSelectViewController();
  ~KWLBroadcastSelectViewController() override;

  void setDelegate(std::weak_ptr<KWLBroadcastSelectDelegate> delegate) { delegate_ = std::move(delegate); }
  // Where the live path asks whether the user may broadcast (default: the server's
  // checkBroadcast); tests and the gallery may answer it themselves.
  using PermissionCheck = std::function<void(std::function<void(std::shared_ptr<KWLAccAuthenticationModel>)> success,
                                             std::function<void()> failure)>;
  void setPermissionCheck(PermissionCheck check) { permissionCheck_ = std::move(check); }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void photoBtnAction();
  void broadcastBtnAction();
  void dismiss();
  void checkBroadcastPermission();
  void permitBroadcast();
  // KWLPhotoTabBarUpLoadingDelegate
  void uploadingAvatar() override;
  void uploadAvatarSuccess(bool success) override;

  ui::View& photoContainer() { return *photoContainer_; }
  ui::View& broadcastContainer() { return *broadcastContainer_; }
  KWLBroadcastButton& photoBtn() { return *photoBtn_; }
  KWLBroadcastButton& broadcastBtn() { return *broadcastBtn_; }
  ui::Label& photoLabel() { return *photoLabel_; }
  ui::Label& broadcastLabel() { return *broadcastLabel_; }
  ui::Button& cancelBtn() { return *cancelBtn_; }
  const std::shared_ptr<ui::Label>& remindLabel() const { return remindLabel_; }
  bool isUploadAvatar() const { return isUploadAvatar_; }

 private:
  void animationWithView(const std::shared_ptr<ui::View>& container, std::function<void()> completion);
  void offer(long type);
  void showBanner(const std::string& text);

  std::weak_ptr<KWLBroadcastSelectDelegate> delegate_;
  PermissionCheck permissionCheck_;
  std::shared_ptr<ui::View> photoContainer_, broadcastContainer_;
  std::shared_ptr<KWLBroadcastButton> photoBtn_, broadcastBtn_;
  std::shared_ptr<ui::Label> photoLabel_, broadcastLabel_;
  std::shared_ptr<ui::View> lineView_;
  std::shared_ptr<ui::Button> cancelBtn_;
  std::shared_ptr<ui::View> coverMask_;
  std::shared_ptr<ui::Label> remindLabel_;
  bool isUploadAvatar_ = false;
  rx::DisposablePtr permissionRequest_;
};
