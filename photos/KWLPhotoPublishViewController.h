#pragma once
// The last step of a photo post: the photo with a description field, whether the place is
// shown, and "发布照片", which starts the upload and closes the picker at once; the upload
// reports itself in the status bar and announces the new post with
// KWLPhotoUploadSuccessNotification. Main thread.
#include <functional>
#include <memory>
#include <optional>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

class KWLPlaceholdTextView;

namespace ui {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace ui

class KWLPhotoPublishViewController : public KWLBaseViewController {
 public:
  KWLPhotoPublishViewController();
  ~KWLPhotoPublishViewController() override;

  std::shared_ptr<const ui::Image> uploadImage() const { return uploadImage_; }
  void setUploadImage(std::shared_ptr<const ui::Image> image) { uploadImage_ = std::move(image); }
  void setCloseTabBarController(std::function<void()> block) { closeTabBarController_ = std::move(block); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void publishPhoto();
  void locationButtonAction();
  void returnButtonAction();
  void editFinish();
  void showLocation();
  // The form fields of the upload, as publishPhoto sends them.
  foundation::Value uploadParameters() const;

  KWLPlaceholdTextView& textView() { return *textView_; }
  ui::Button& locationButton() { return *locationButton_; }
  ui::Button& publishButton() { return *publishButton_; }
  ui::Button& titleLeftButton() { return *titleLeftButton_; }
  ui::Button& titleRightButton() { return *titleRightButton_; }
  ui::Button& coverButton() { return *coverButton_; }
  // The location record read when the view loaded (a dictionary of its properties), null
  // while location services are off.
  const foundation::Value& locationResult() const;

 private:
  std::shared_ptr<const ui::Image> uploadImage_;
  std::function<void()> closeTabBarController_;
  std::unique_ptr<foundation::Value> locationResult_;
  std::shared_ptr<ui::View> titleView_;
  std::shared_ptr<ui::View> editView_;
  std::shared_ptr<ui::ImageView> photoImageView_;
  std::shared_ptr<KWLPlaceholdTextView> textView_;
  std::shared_ptr<ui::Button> locationButton_;
  std::shared_ptr<ui::Button> coverButton_;
  std::shared_ptr<ui::Button> titleLeftButton_;
  std::shared_ptr<ui::Button> titleRightButton_;
  std::shared_ptr<ui::Button> publishButton_;
  std::shared_ptr<ui::Label> destroyLabel_;
  foundation::Observer keyboardShow_;
  foundation::Observer keyboardHide_;
};
