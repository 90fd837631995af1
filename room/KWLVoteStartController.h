#pragma once
// The broadcaster's sheet for starting a vote in the running broadcast, presented over the
// live screen. With voteEnable it asks the server for the allowed durations and shows the
// form (330 points high in portrait, 205 in landscape); without, it shows a 138-point notice
// that a vote is running. Confirming starts the vote and closes the sheet; a refusal shows
// the server's text on a top banner and keeps the typed texts. The area above the sheet, the
// close actions and a successful start all close it through dismissSelf.
// Main queue only; late replies to a closed sheet are dropped.
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "app/ui/KWLKeyboardMan.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"

class KWLBroadcast;
class KWLVoteStartView;
class KWLVoteStartInvaildView;

class KWLVoteStartController : public KWLBaseViewController {
 public:
  static constexpr double kFormHeightPortrait = 330;
  static constexpr double kFormHeightLandscape = 205;
  static constexpr double kNoticeHeight = 138;

  KWLVoteStartController();

  void setBroadcast(std::shared_ptr<KWLBroadcast> b) { broadcast_ = std::move(b); }
  const std::shared_ptr<KWLBroadcast>& broadcast() const { return broadcast_; }
  bool voteEnable() const { return voteEnable_; }
  void setVoteEnable(bool enable);
  const std::vector<std::int64_t>& voteTimeOptArray() const { return voteTimeOptArray_; }

  KWLVoteStartView& voteStartView();
  KWLVoteStartInvaildView& voteStartInvaildView();
  ui::Button& maskBtn() { return *maskBtn_; }

  void dismissSelf();

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;

 private:
  void startVote(const foundation::Value& settings);

  std::shared_ptr<KWLBroadcast> broadcast_;
  bool voteEnable_ = false;
  std::vector<std::int64_t> voteTimeOptArray_;
  std::shared_ptr<KWLVoteStartView> voteStartView_;
  std::shared_ptr<KWLVoteStartInvaildView> voteStartInvaildView_;
  std::shared_ptr<ui::Button> maskBtn_;
  KWLKeyboardMan keyboardMan_;
};
