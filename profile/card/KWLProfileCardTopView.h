#pragma once
// The profile card's top bar, 50 points high: the settings button at the left, the close
// button at the right, the user's name in the middle and under it the received likes. While
// the card's follow lists are open a tap anywhere on the bar closes them. Main queue only.
#include <memory>

#include "platform/ui/View.h"

class KWLUser;

namespace ui {
class Button;
class Label;
class TapGestureRecognizer;
}  // namespace ui

class KWLProfileCardTopDelegate {
 public:
  virtual ~KWLProfileCardTopDelegate() = default;
  virtual void topCloseAction(ui::Button&) {}
  virtual void topSettingAction(ui::Button&) {}
  virtual void topHideTableView() {}
};

class KWLProfileCardTopView : public ui::View {
 public:
  explicit KWLProfileCardTopView(const ui::Rect& frame);

  void cardTopViewInfo(const std::shared_ptr<KWLUser>& user);
  void cardTopViewTouchEnable(bool enabled);
  void setDelegate(std::weak_ptr<KWLProfileCardTopDelegate> delegate) { delegate_ = std::move(delegate); }

  ui::Button& settingButton() { return *settingButton_; }
  ui::Button& closeButton() { return *closeButton_; }
  ui::Label& usernameLabel() { return *usernameLabel_; }
  ui::Button& loveButton() { return *loveButton_; }
  ui::TapGestureRecognizer& tableViewHideTap() { return *tableViewHideTap_; }

 private:
  std::shared_ptr<ui::Button> settingButton_;
  std::shared_ptr<ui::Button> closeButton_;
  std::shared_ptr<ui::Label> usernameLabel_;
  std::shared_ptr<ui::Button> loveButton_;
  std::shared_ptr<ui::TapGestureRecognizer> tableViewHideTap_;
  std::weak_ptr<KWLProfileCardTopDelegate> delegate_;
};
