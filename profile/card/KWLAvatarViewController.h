#pragma once
// A user's avatar full size on black, under a bar with the user's name and a back button.
// For the signed-in user's own avatar the bar also offers "更改头像", which presents the
// album-and-camera picker for an avatar upload (from the shell's screen factory); an
// accepted upload (KWLChangeAvatarNotification) shows the new picture at once. Each picture
// replaces the one before. Presented modally by the profile card; portrait only unless made
// to rotate. A pinch zooms the picture between 1 and 3 times (past either bound while the
// fingers stay, springing back when they lift); a new picture starts unzoomed.
// Main queue only.
#include <memory>
#include <optional>
#include <string>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"

class KWLUser;
namespace ui {
class Button;
class Image;
class PinchGestureRecognizer;
class ImageView;
class Label;
class ScrollView;
}

class KWLAvatarViewController : public KWLBaseViewController {
 public:
  explicit KWLAvatarViewController(std::shared_ptr<KWLUser> user, bool shouldAutorotate = false);
  ~KWLAvatarViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  bool shouldAutorotate() const override { return isAutorotate_; }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override { return isAutorotate_; }
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;

  void backAction();
  void changeAvatar();
  void displayImage(std::shared_ptr<const ui::Image> image);

  static constexpr double kMinimumZoomScale = 1;
  static constexpr double kMaximumZoomScale = 3;
  double zoomScale() const { return zoomScale_; }
  // Scales the picture about its centre, kept within the bounds above.
  void setZoomScale(double scale, bool animated);
  // A pinch of `pinchScale` times the scale at its start: Began, Changed, then Ended.
  void pinchZoom(ui::GestureState state, double pinchScale);

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  // Null for someone else's avatar.
  ui::Button* changeButton() { return changeButton_.get(); }
  ui::Label& titleLabel() { return *titleLabel_; }
  const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
  ui::ScrollView& scrollView() { return *scrollView_; }
  const std::optional<std::string>& avatarURL() const { return avatarURL_; }

 private:
  void load(const std::string& url);

  std::shared_ptr<KWLUser> user_;
  bool isAutorotate_ = false;
  std::optional<std::string> avatarURL_;
  std::shared_ptr<ui::View> titleView_, emptyView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Button> changeButton_;
  std::shared_ptr<ui::ScrollView> scrollView_;
  void applyZoom(double scale);

  std::shared_ptr<ui::ImageView> imageView_, requestImageView_;
  std::shared_ptr<ui::PinchGestureRecognizer> pinch_;
  double zoomScale_ = 1;
  double pinchStartScale_ = 1;
  foundation::Observer avatarObserver_;
};
