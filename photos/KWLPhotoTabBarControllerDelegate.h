#pragma once
// The two protocols of the album-and-camera picker: what its album and camera tabs call on
// the picker, and what the screen that opened it hears. Optional operations have empty
// default bodies; `respondsToUsePhoto` says whether a picker takes chosen images at all.
#include <memory>

namespace ui {
class Image;
}

class KWLPhotoTabBarControllerDelegate {
 public:
  virtual ~KWLPhotoTabBarControllerDelegate() = default;
  virtual void photoTabBarClose() = 0;
  virtual void photoTabBarHide(bool hide) = 0;
  virtual bool respondsToUsePhoto() const { return false; }
  virtual void usePhoto(std::shared_ptr<const ui::Image> /*image*/) {}
};

class KWLPhotoTabBarUpLoadingDelegate {
 public:
  virtual ~KWLPhotoTabBarUpLoadingDelegate() = default;
  virtual void uploadingAvatar() {}
  virtual void uploadAvatarSuccess(bool /*success*/) {}
  virtual void selectedImage(std::shared_ptr<const ui::Image> /*image*/) {}
};
