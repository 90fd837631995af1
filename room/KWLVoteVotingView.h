#pragma once
// The two options of a vote, A above B: each a title ("A: <text>"), its gold-bar total and a
// bar with its share of the sum; after the end, the winner's (or the draw's) badge. A tap
// runs `voteAction` while voting is allowed and the vote still runs. Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class KWLVoteGoldBarLabel;
class KWLVoteProgressView;

class KWLVoteVotingView : public ui::View {
 public:
  static constexpr double kBaseWidth = 180;
  static constexpr double kMaxTotalWidth = 85;

  static std::shared_ptr<KWLVoteVotingView> voteVotingView();

  // Shows the totals and titles; returns the width the view needs (180 to 265).
  double updateVoteWithOp1Value(std::optional<std::int64_t> a, std::optional<std::int64_t> b,
                                const std::optional<std::string>& ta, const std::optional<std::string>& tb);
  void startVoting();
  void endVotingAndResult();
  // The tap on the whole view.
  void vote();

  bool voteStop() const { return voteStop_; }
  bool canVote() const { return canVote_; }
  void setCanVote(bool v) { canVote_ = v; }
  float opt1Result() const { return opt1Result_; }
  float opt2Result() const { return opt2Result_; }
  void setVoteAction(std::function<void()> action) { voteAction_ = std::move(action); }

  ui::Label& optTitle1Label() { return *optTitle1Label_; }
  ui::Label& optTitle2Label() { return *optTitle2Label_; }
  KWLVoteGoldBarLabel& optGoldBar1Label() { return *optGoldBar1Label_; }
  KWLVoteGoldBarLabel& optGoldBar2Label() { return *optGoldBar2Label_; }
  KWLVoteProgressView& optProgress1View() { return *optProgress1View_; }
  KWLVoteProgressView& optProgress2View() { return *optProgress2View_; }
  ui::ImageView& victoryImageView() { return *victoryImageView_; }

  void layoutSubviews() override;

 private:
  void awakeFromNib();

  std::shared_ptr<ui::Label> optTitle1Label_, optTitle2Label_;
  std::shared_ptr<KWLVoteGoldBarLabel> optGoldBar1Label_, optGoldBar2Label_;
  std::shared_ptr<KWLVoteProgressView> optProgress1View_, optProgress2View_;
  std::shared_ptr<ui::ImageView> victoryImageView_;
  float opt1Result_ = 0, opt2Result_ = 0;
  bool voteStop_ = false;
  bool canVote_ = false;
  std::function<void()> voteAction_;
};
