#pragma once
// The own profile tab (the root of the tab bar's third tab). It sets its own tab item and
// reloads its rows when the tab is tapped again or a new follower is announced.
// Main queue.
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"

namespace ui {
class Button;
}

class KWLProfileViewController : public KWLBaseViewController {
 public:
  KWLProfileViewController();
  void viewDidLoad() override;
  // How often the rows were reloaded.
  int reloadCount() const { return reloads_; }
  // The settings row: pushes the settings screen with the tab bar hidden.
  void showSettings();

 private:
  void reloadRows();
  int reloads_ = 0;
  std::shared_ptr<ui::Button> settingsRow_;
  std::vector<foundation::Observer> observers_;
};
