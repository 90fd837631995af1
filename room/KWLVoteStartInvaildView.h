#pragma once
// The notice shown instead of the vote form while a vote runs: no new vote can start.
// Main queue only.
#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class KWLVoteStartInvaildView : public ui::View {
 public:
  static std::shared_ptr<KWLVoteStartInvaildView> voteStartInvaildView();

  void dismiss(std::function<void()> action) { dismissAction_ = std::move(action); }
  void closeVote() {
    if (dismissAction_) dismissAction_();
  }

  ui::Label& voteTitleLabel() { return *voteTitleLabel_; }
  ui::Label& voteInvaildTipLabel() { return *voteInvaildTipLabel_; }
  ui::Button& confirmBtn() { return *confirmBtn_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Label> voteTitleLabel_, voteInvaildTipLabel_;
  std::shared_ptr<ui::Button> confirmBtn_;
  std::function<void()> dismissAction_;
};
