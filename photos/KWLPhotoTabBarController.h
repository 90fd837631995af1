#pragma once
// The album-and-camera picker, the one screen through which the program gets a picture
// from the user; the caller presents it modally. Its uploading type says what a chosen
// picture is for: 1 a photo post (the publish screen is pushed), 2 the avatar (uploaded at
// once, the picker closes), 3 the caller's (handed to the upload delegate, the picker
// closes); any other type ignores it. Each picker keeps its own type. Main queue.
#include <memory>

#include "photos/KWLPhotoTabBar.h"
#include "photos/KWLPhotoTabBarControllerDelegate.h"
#include "platform/ui/TabBarController.h"

class KWLPhotoPickerController;
class KWLPhotoCameraViewController;

class KWLPhotoTabBarController : public ui::TabBarController,
                                 public ui::TabBarControllerDelegate,
                                 public KWLPhotoTabBarControllerDelegate,
                                 public KWLPhotoTabBarDelegate {
 public:
  enum : long { kTypePhotoPost = 1, kTypeAvatar = 2, kTypeImage = 3 };

  explicit KWLPhotoTabBarController(long uploadingType);
  ~KWLPhotoTabBarController() override;

  long uploadingType() const { return type_; }
  void setUploadDelegate(std::weak_ptr<KWLPhotoTabBarUpLoadingDelegate> d) { delegate_ = std::move(d); }
  KWLPhotoTabBar& photoTabBar();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }

  void loadViewControllers();
  std::shared_ptr<KWLPhotoPickerController> albumScreen() const { return album_; }
  std::shared_ptr<KWLPhotoCameraViewController> cameraScreen() const { return camera_; }

  void photoTabBarSelected(unsigned long index) override;
  void photoTabBarClose() override;
  void photoTabBarHide(bool hide) override;
  bool respondsToUsePhoto() const override { return true; }
  void usePhoto(std::shared_ptr<const ui::Image> image) override;
  void uploadAvatar(std::shared_ptr<const ui::Image> image);
  void hidePhotoTabBarController();

 private:
  long type_;
  std::weak_ptr<KWLPhotoTabBarUpLoadingDelegate> delegate_;
  std::shared_ptr<KWLPhotoTabBar> photoTabBar_;
  std::shared_ptr<KWLPhotoPickerController> album_;
  std::shared_ptr<KWLPhotoCameraViewController> camera_;
};
