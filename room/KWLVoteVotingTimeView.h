#pragma once
// The vote's countdown under the panel: a title ("倒计时") and the remaining time. Main
// queue only.
#include <memory>

#include "platform/ui/View.h"

class KWLVoteGoldBarLabel;

class KWLVoteVotingTimeView : public ui::View {
 public:
  static std::shared_ptr<KWLVoteVotingTimeView> voteVotingTimeView();

  KWLVoteGoldBarLabel& voteTimeTitleLabel() { return *voteTimeTitleLabel_; }
  KWLVoteGoldBarLabel& voteTimeLabel() { return *voteTimeLabel_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<KWLVoteGoldBarLabel> voteTimeTitleLabel_;
  std::shared_ptr<KWLVoteGoldBarLabel> voteTimeLabel_;
};
