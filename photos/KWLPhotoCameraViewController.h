#pragma once
// The camera tab of the picker: a square live preview under a dark title bar, the shutter
// and the camera switch; a taken photo waits under "使用照片" / "重拍". A refused camera
// shows how to allow it. Main thread.
#include <memory>

#include "app/ui/KWLBaseViewController.h"
#include "platform/ui/Geometry.h"

class KWLPhotoTabBarControllerDelegate;

namespace foundation {
class Timer;
}
namespace media {
class StillCamera;
}
namespace ui {
class Button;
class Image;
class ImageView;
}  // namespace ui

class KWLPhotoCameraViewController : public KWLBaseViewController {
 public:
  KWLPhotoCameraViewController();
  ~KWLPhotoCameraViewController() override;

  void setPhotoTabBarDelegate(std::weak_ptr<KWLPhotoTabBarControllerDelegate> d) { photoTabBarDelegate_ = std::move(d); }
  std::shared_ptr<const ui::Image> avatar() const { return avatar_; }
  bool bCameraError() const { return bCameraError_; }
  media::StillCamera& camera() { return *camera_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void snapButtonAction();
  void okButtonAction();
  void reSnapButtonAction();
  void switchButtonAction();
  void closeButtonAction();
  void switchTitleView(int mode);
  void tipAlert();

  ui::Button& snapButton() { return *snapButton_; }
  ui::Button& reverseButton() { return *reverseButton_; }
  ui::Button& closeButton() { return *closeButton_; }
  ui::Button& useButton() { return *useButton_; }
  ui::Button& retakeButton() { return *retakeButton_; }
  ui::View& selectCoverView() { return *selectCoverView_; }
  ui::ImageView& previewView() { return *preview_; }
  // Shows the newest camera frame in the preview (the preview timer calls it).
  void refreshPreview();

 private:
  void startCamera();
  void stopCamera();

  std::weak_ptr<KWLPhotoTabBarControllerDelegate> photoTabBarDelegate_;
  std::unique_ptr<media::StillCamera> camera_;
  std::shared_ptr<const ui::Image> avatar_;
  bool bCameraError_ = false;
  double titleHeight_ = 52;
  ui::Rect selectCoverFrame_;
  std::shared_ptr<ui::View> firstTitleView_;
  std::shared_ptr<ui::View> selectCoverView_;
  std::shared_ptr<ui::View> coverView_;
  std::shared_ptr<ui::ImageView> preview_;
  std::shared_ptr<ui::Button> snapButton_, reverseButton_, closeButton_, useButton_, retakeButton_;
  std::shared_ptr<foundation::Timer> previewTimer_;
};
