/*
 * Shows a fixed title beside a label for the remaining time; it builds and places the two, and
 * KWLVotingController's timer writes the time.
 */
#include "room/KWLVoteVotingTimeView.h"

#include "app/core/KWLUtility.h"
#include "room/KWLVoteGoldBarLabel.h"

std::shared_ptr<KWLVoteVotingTimeView> KWLVoteVotingTimeView::voteVotingTimeView() {
  auto v = std::make_shared<KWLVoteVotingTimeView>();
  v->setBackgroundColor(ui::Color::clearColor());
  v->voteTimeTitleLabel_ = std::make_shared<KWLVoteGoldBarLabel>();
  v->voteTimeLabel_ = std::make_shared<KWLVoteGoldBarLabel>();
  for (const auto& l : {v->voteTimeTitleLabel_, v->voteTimeLabel_}) {
    l->setFont(ui::Font::boldSystemFont(13));
    l->setTextColor(ui::Color::rgb255(255, 83, 83));
    v->addSubview(l);
  }
  v->voteTimeTitleLabel_->setText(KWLLocalizedString("倒计时"));
  return v;
}

// The title ends at 56; the time starts at 58 and takes the width left up to the right edge.
void KWLVoteVotingTimeView::layoutSubviews() {
  ui::View::layoutSubviews();
  const ui::Size s = bounds().size;
  voteTimeTitleLabel_->setFrame({6, 0, 50, s.height});
  voteTimeLabel_->setFrame({58, 0, s.width - 58, s.height});
}
