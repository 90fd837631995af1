#pragma once
// A stand-alone nickname screen for a signed-in user: one field, a hint about the rule the
// server applies, and "完成", which saves the nickname ("/api/v4/updateMe") and makes a new
// root tab bar the window's root. Nothing in the program opens it; the shell can.
// Main queue only.
#include <memory>
#include <string>

#include "app/ui/KWLBaseViewController.h"

namespace net {
class Cancellable;
}
namespace ui {
class ActivityIndicator;
class Button;
class Label;
class TextField;
}

class KWLRenameViewController : public KWLBaseViewController {
 public:
  KWLRenameViewController();

  ui::TextField& usernameTextField() { return *usernameTextField_; }
  ui::Label& usernameRemindLabel() { return *usernameRemindLabel_; }
  ui::Button& confirmButton() { return *confirmButton_; }
  ui::ActivityIndicator& activityView() { return *activityView_; }

  void confirmAction();
  void viewDidLoad() override;
  void touchesBegan(const ui::TouchSet& touches) override;

 private:
  void usernameChanged();
  void requestEnded();

  std::shared_ptr<ui::View> textFieldBackgroundView_, defaultBackgroundView_;
  std::shared_ptr<ui::TextField> usernameTextField_;
  std::shared_ptr<ui::Label> usernameRemindLabel_;
  std::shared_ptr<ui::Button> confirmButton_;
  std::shared_ptr<ui::ActivityIndicator> activityView_;
};
