#pragma once
// The album-and-camera picker, a tab bar controller the caller presents modally. Type 1
// makes a photo post, 2 uploads the chosen image as the avatar, 3 hands it to the
// delegate. The album and camera tabs come with the photo screens. Main queue.
#include <memory>

#include "platform/ui/TabBarController.h"

namespace ui {
class Image;
}

class KWLPhotoTabBarUpLoadingDelegate {
 public:
  virtual ~KWLPhotoTabBarUpLoadingDelegate() = default;
  virtual void uploadingAvatar() {}
  virtual void uploadAvatarSuccess(bool /*success*/) {}
  virtual void selectedImage(std::shared_ptr<const ui::Image> /*image*/) {}
};

class KWLPhotoTabBarController : public ui::TabBarController {
 public:
  explicit KWLPhotoTabBarController(long uploadingType) : type_(uploadingType) {}
  long uploadingType() const { return type_; }
  void setUploadDelegate(std::weak_ptr<KWLPhotoTabBarUpLoadingDelegate> d) { delegate_ = std::move(d); }

 private:
  long type_;
  std::weak_ptr<KWLPhotoTabBarUpLoadingDelegate> delegate_;
};
