#pragma once
// The voting panel of a live room: the broadcast's vote with options A and B, their gold-bar
// totals and bars, a 1-second countdown while it runs and the result once the server calls
// it finished. A host calls updateWithVote with the broadcast's vote on every update; the
// panel moves between idle, running and finished by the vote's identifier and status. With
// canVote a tap lets the viewer choose A or B (an action sheet) and tells the delegate.
// After the end a tab shrinks the panel to its edge and expands it again.
// Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"

class KWLVote;
class KWLVoteVotingView;
class KWLVoteVotingTimeView;
class KWLVotingControllerDelegate;

namespace foundation {
class Timer;
}

class KWLVotingController : public KWLBaseViewController, public ui::AlertViewDelegate {
 public:
  static constexpr double kTransitionSeconds = 0.25;
  static constexpr double kPanelHeight = 65;
  static constexpr double kTabWidth = 20;
  static constexpr long kChoiceSheetTag = 1;

  KWLVotingController() = default;
  ~KWLVotingController() override;

  void setDelegate(std::weak_ptr<KWLVotingControllerDelegate> d) { delegate_ = std::move(d); }
  bool canVote() const { return canVote_; }
  void setCanVote(bool canVote);

  void updateWithVote(const std::shared_ptr<KWLVote>& vote);
  void beginVoting(const std::shared_ptr<KWLVote>& vote);
  void endVotingCompletion(std::function<void()> completion);
  void updateVoteWithOp1Value(std::optional<std::int64_t> a, std::optional<std::int64_t> b,
                              const std::optional<std::string>& ta, const std::optional<std::string>& tb);
  // "hh:mm:ss" (or "mm:ss" under an hour) until `date`; "00:00" and `completion` once passed.
  static std::string timeFormatDecountFromDate(std::optional<foundation::WallTime> date,
                                               const std::function<void()>& completion);
  void shrinkOrExpand();
  void shrinkVotingView();
  void expandVotingView();

  const std::shared_ptr<KWLVote>& vote() const { return vote_; }
  bool voting() const { return voting_; }
  bool voteFinished() const { return voteFinished_; }
  bool votingViewExpand() const { return votingViewExpand_; }
  double voteViewNeedWidth() const { return voteViewNeedWidth_; }
  const std::shared_ptr<foundation::Timer>& voteTimer() const { return voteTimer_; }
  ui::View& voteBgView() { return *voteBgView_; }
  KWLVoteVotingView& voteView() { return *voteView_; }
  ui::Button& voteDismissBtn() { return *voteDismissBtn_; }
  KWLVoteVotingTimeView& voteTimeView() { return *voteTimeView_; }
  // The choice sheet on screen, if any.
  std::shared_ptr<ui::AlertView> choiceSheet() const { return sheet_.lock(); }

  void loadView() override;
  void viewDidLayoutSubviews() override;
  void clickedButtonAtIndex(ui::AlertView& sheet, long index) override;

 private:
  void refresh(const std::shared_ptr<KWLVote>& vote);
  void showChoiceSheet();
  void startTimer(const std::shared_ptr<KWLVote>& vote);
  void stopTimer();
  bool isPortrait() const;

  std::weak_ptr<KWLVotingControllerDelegate> delegate_;
  bool canVote_ = false;
  std::shared_ptr<KWLVote> vote_;
  bool voting_ = false;
  bool voteFinished_ = false;
  bool votingViewExpand_ = true;
  bool orientationPortrait_ = true;
  double voteViewNeedWidth_ = 190;
  std::shared_ptr<foundation::Timer> voteTimer_;
  std::shared_ptr<ui::View> voteBgView_;
  std::shared_ptr<KWLVoteVotingView> voteView_;
  std::shared_ptr<ui::Button> voteDismissBtn_;
  std::shared_ptr<KWLVoteVotingTimeView> voteTimeView_;
  std::weak_ptr<ui::AlertView> sheet_;
};
