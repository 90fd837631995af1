#pragma once
// "我的经纪人": an agent's invitation as a card — "<me>:\n您好！\n<agent> 邀请你加入他（她）的
// 旗下！", the warning "如果您不认识此人，请务必拒绝", "接受" and "拒绝" — and under it the
// server's explanation of the agent mode when it sends one. An answer the server took
// calls the completion (true for an acceptance) and closes the screen; a failed one
// leaves the card so the user can answer again. Main queue only.
#include <functional>
#include <memory>

#include "app/ui/KWLBaseViewController.h"

class KWLUser;
namespace ui {
class Button;
class Label;
}  // namespace ui

class KWLAgentInvitationViewController : public KWLBaseViewController {
 public:
  KWLAgentInvitationViewController(std::shared_ptr<KWLUser> agentUser, std::function<void(bool accepted)> completion);
  void viewDidLoad() override;

  ui::Label& cardContentLabel() { return *content_; }
  ui::Label& explainTitleLabel() { return *explainTitle_; }
  ui::Label& explainContentLabel() { return *explainContent_; }
  ui::Button& acceptButton() { return *accept_; }
  ui::Button& refuseButton() { return *refuse_; }

 private:
  void answer(bool accept);
  std::shared_ptr<KWLUser> agentUser_;
  std::function<void(bool)> completion_;
  std::shared_ptr<ui::Label> content_, explainTitle_, explainContent_;
  std::shared_ptr<ui::Button> accept_, refuse_;
};
