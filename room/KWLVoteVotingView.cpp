/*
 * Turns two totals and titles into rows with shares and, at the end, a badge.
 * updateVoteWithOp1Value fills labels and bars, stores the totals as opt1Result_ and opt2Result_
 * and returns the width needed. endVotingAndResult compares those stored totals, so the final
 * numbers must be set before it runs. startVoting undoes the result display for the next vote.
 */
#include "room/KWLVoteVotingView.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "platform/ui/Image.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextLayout.h"
#include "room/KWLVoteGoldBarLabel.h"
#include "room/KWLVoteProgressView.h"

namespace {

constexpr double kTitleWidth = 80;
constexpr double kRowHeight = 20;
constexpr double kBarWidth = 77;

std::shared_ptr<ui::Label> titleLabel() {
  auto l = std::make_shared<ui::Label>();
  l->setFont(ui::Font::boldSystemFont(12));
  l->setTextColor(ui::Color::whiteColor());
  return l;
}

std::shared_ptr<KWLVoteGoldBarLabel> totalLabel() {
  auto l = std::make_shared<KWLVoteGoldBarLabel>();
  l->setFont(ui::Font::boldSystemFont(12));
  l->setTextColor(ui::Color::rgb255(255, 83, 83));
  return l;
}

double textWidth(const ui::Label& label) {
  // An empty total needs no room. Otherwise kMaxTotalWidth bounds the measurement, which gives the
  // reported width its upper end of 180 + 85 = 265.
  if (label.text().empty()) return 0;
  return ui::TextLayout::measure(label.text(), label.font(), KWLVoteVotingView::kMaxTotalWidth, 0).width;
}

}  // namespace

std::shared_ptr<KWLVoteVotingView> KWLVoteVotingView::voteVotingView() {
  auto v = std::make_shared<KWLVoteVotingView>();
  v->awakeFromNib();
  return v;
}

void KWLVoteVotingView::awakeFromNib() {
  setBackgroundColor(ui::Color::clearColor());
  optTitle1Label_ = titleLabel();
  optTitle2Label_ = titleLabel();
  optGoldBar1Label_ = totalLabel();
  optGoldBar2Label_ = totalLabel();
  optProgress1View_ = std::make_shared<KWLVoteProgressView>();
  optProgress2View_ = std::make_shared<KWLVoteProgressView>();
  victoryImageView_ = std::make_shared<ui::ImageView>();
  victoryImageView_->setHidden(true);
  // The badge is added last so that it is drawn over the bars it overlaps.
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
           optTitle1Label_, optTitle2Label_, optProgress1View_, optProgress2View_, optGoldBar1Label_,
           optGoldBar2Label_, victoryImageView_}) {
    addSubview(v);
  }
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = std::static_pointer_cast<KWLVoteVotingView>(weak.lock())) self->vote();
  }));
}

void KWLVoteVotingView::layoutSubviews() {
  ui::View::layoutSubviews();
  // Two rows: title, bar, total. The badge sits over the right end.
  const double w = bounds().size.width;
  // The wider total sizes the column in both rows. The bars span 84 to 161 and the totals start at
  // 165; at w = 220 that leaves 55 points, unless the wider text plus 4 needs more.
  const double totalsWidth = std::max(textWidth(*optGoldBar1Label_), textWidth(*optGoldBar2Label_));
  const double barX = kTitleWidth + 4;
  const double barWidth = kBarWidth;
  for (int row = 0; row < 2; ++row) {
    const double y = 2.5 + row * (kRowHeight + 1);
    (row ? optTitle2Label_ : optTitle1Label_)->setFrame({0, y, kTitleWidth, kRowHeight});
    (row ? optProgress2View_ : optProgress1View_)->setFrame({barX, y + 5, barWidth, 10});
    (row ? optGoldBar2Label_ : optGoldBar1Label_)->setFrame({barX + barWidth + 4, y, std::max(totalsWidth + 4, w - barX - barWidth - 4), kRowHeight});
  }
  // The badge ends where the bars end: its left edge is 84 + 77 - 32 = 129, its right edge 161.
  victoryImageView_->setFrame({kTitleWidth + 4 + kBarWidth - 32, 6.5, 32, 32});
}

double KWLVoteVotingView::updateVoteWithOp1Value(std::optional<std::int64_t> a, std::optional<std::int64_t> b,
                                                 const std::optional<std::string>& ta,
                                                 const std::optional<std::string>& tb) {
  const float fa = a ? float(*a) : 0.f;
  const float fb = b ? float(*b) : 0.f;
  const float s = fa + fb;
  // Totals of 300 and 100 give shares of 0.75 and 0.25. With a sum of 0 the test avoids 0 / 0,
  // which would hand the bars NaN. A missing total counts as 0 here but shows an empty text.
  const float shareA = s > 0 ? fa / s : 0.f;
  const float shareB = s > 0 ? fb / s : 0.f;
  optGoldBar1Label_->setText(a ? kwl_formatStringWithComma(*a) : std::string());
  optGoldBar2Label_->setText(b ? kwl_formatStringWithComma(*b) : std::string());
  optProgress1View_->setProgressPercent(shareA);
  optProgress2View_->setProgressPercent(shareB);
  opt1Result_ = fa;
  opt2Result_ = fb;
  optTitle1Label_->setText("A: " + ta.value_or(""));
  optTitle2Label_->setText("B: " + tb.value_or(""));
  setNeedsLayout();
  // Measured only now, because textWidth reads the texts set above. If the wider total takes 40
  // points, the result is 220.
  return kBaseWidth + std::max(textWidth(*optGoldBar1Label_), textWidth(*optGoldBar2Label_));
}

void KWLVoteVotingView::startVoting() {
  voteStop_ = false;
  victoryImageView_->setHidden(true);
  optProgress1View_->setInactive(false);
  optProgress2View_->setInactive(false);
}

void KWLVoteVotingView::endVotingAndResult() {
  voteStop_ = true;
  const bool hans = KWLUtility::checkLanguageHans();
  // With 300 to 100, A wins and B's bar turns inactive. Equal totals, 0 to 0 included, are a draw
  // and leave both bars active.
  if (opt1Result_ != opt2Result_) {
    const bool aWins = opt1Result_ > opt2Result_;
    victoryImageView_->setImage(ui::Image::named(hans ? "vote_win" : "vote_win_en"));
    optProgress1View_->setInactive(!aWins);
    optProgress2View_->setInactive(aWins);
  } else {
    victoryImageView_->setImage(ui::Image::named(hans ? "vote_draw" : "vote_draw_en"));
    optProgress1View_->setInactive(false);
    optProgress2View_->setInactive(false);
  }
  victoryImageView_->setHidden(false);
}

void KWLVoteVotingView::vote() {
  // voteStop_ blocks taps once the result shows, whatever canVote_ says, until startVoting lifts
  // it.
  if (canVote_ && !voteStop_ && voteAction_) voteAction_();
}
