#pragma once
// "群名": the owner renames an ordinary group. The name is trimmed of blanks at its ends and
// must then hold 2 to 20 characters (UTF-16 units); otherwise an alert says so and nothing is
// sent. An unchanged name sends nothing. On the server's success the server's name goes to
// the opener and the screen pops; on failure the error shows and the screen stays. Main queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/ui/KWLBaseViewController.h"

namespace ui {
class AlertView;
class Button;
class TextField;
}

class KWLGroupRenameViewController : public KWLBaseViewController {
 public:
  KWLGroupRenameViewController(std::int64_t groupID, std::string name);

  // Told the server's name after a successful rename.
  void setDidRename(std::function<void(const std::string&)> f) { didRename_ = std::move(f); }

  void viewDidLoad() override;
  void saveAction();
  void updateGroupname(const std::string& name);

  ui::TextField& groupnameTextField() { return *field_; }
  ui::Button& saveButton() { return *saveButton_; }
  const std::shared_ptr<ui::AlertView>& alert() const { return alert_; }

 private:
  std::int64_t groupID_;
  std::string groupName_;
  std::function<void(const std::string&)> didRename_;
  std::shared_ptr<ui::TextField> field_;
  std::shared_ptr<ui::Button> saveButton_;
  std::shared_ptr<ui::AlertView> alert_;
  bool sending_ = false;
};
