#pragma once
// One permission of the permission panel: an icon, a label and the button. Granted shows a
// check mark on the tint colour and ignores taps; not granted asks the system while the
// user never answered, and otherwise explains in an alert how to turn the permission on,
// offering the application's page of the system settings. Kinds: 1 notifications,
// 2 camera, 3 microphone, 4 location, 5 contacts. Main queue only.
#include <memory>

#include "platform/services/PermissionCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"

namespace ui {
class ImageView;
class Label;
}

// The panel as its buttons see it.
class KWLAuthorizationViewDelegate {
 public:
  virtual ~KWLAuthorizationViewDelegate() = default;
  virtual void updateAuthorizationState() = 0;
  virtual void hideView() = 0;
  virtual void authorizationViewButtonClicked(class KWLAuthorizationButtonView& button) = 0;
  // A permission of this kind was just granted through the button.
  virtual void authorizationGranted(unsigned long kind) = 0;
};

class KWLAuthorizationButton : public ui::Button {
 public:
  using ui::Button::Button;
  void setHighlighted(bool highlighted) override;
};

class KWLAuthorizationButtonView : public ui::View, public ui::AlertViewDelegate {
 public:
  static constexpr double kWidth = 182;
  static constexpr double kHeight = 36;
  static std::shared_ptr<KWLAuthorizationButtonView> make(ui::Point origin, unsigned long kind);
  KWLAuthorizationButtonView(const ui::Rect& frame, unsigned long kind);

  unsigned long type() const { return type_; }
  void setDelegate(std::weak_ptr<KWLAuthorizationViewDelegate> d) { delegate_ = std::move(d); }
  void updateButtonSelected(bool granted);
  bool isGranted() const;
  void authorizationButtonAction();
  void clickedButtonAtIndex(ui::AlertView& alert, long index) override;
  // The permission this kind stands for.
  services::PermissionKind permissionKind() const;

  KWLAuthorizationButton& authorizationButton() { return *button_; }
  ui::Label& authorizationLabel() { return *label_; }
  const std::shared_ptr<ui::AlertView>& helpAlert() const { return helpAlert_; }

 private:
  void build();
  void showHelp();
  unsigned long type_;
  std::weak_ptr<KWLAuthorizationViewDelegate> delegate_;
  std::shared_ptr<KWLAuthorizationButton> button_;
  std::shared_ptr<ui::ImageView> image_;
  std::shared_ptr<ui::Label> label_;
  std::shared_ptr<ui::AlertView> helpAlert_;
};
