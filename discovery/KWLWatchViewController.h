#pragma once
// The Watch tab (the root of the tab bar's first tab). It sets its own tab item, shows the
// unread-message count on its message button and opens the conversation list when asked.
// The feeds themselves come with the feed screens. Main queue.
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"

namespace ui {
class Button;
}

class KWLWatchViewController : public KWLBaseViewController {
 public:
  KWLWatchViewController();
  void viewDidLoad() override;

  int unreadMessageCount() const { return unread_; }
  int conversationListOpenCount() const { return conversationListOpens_; }
  int reselectCount() const { return reselects_; }

 private:
  int unread_ = 0;
  int conversationListOpens_ = 0;
  int reselects_ = 0;
  std::shared_ptr<ui::Button> messageButton_;
  std::vector<foundation::Observer> observers_;
};
