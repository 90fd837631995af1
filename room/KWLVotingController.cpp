/*
 * Drives a sliding panel through a vote's life. updateWithVote sends a running vote to
 * beginVoting, which fades the countdown in and then starts a one-second timer, and a finished one
 * to endVotingCompletion, which stops the timer, fades the countdown out and shows the result.
 * voting_ guards both transitions, and voteFinished_ keeps a repeated end from being animated
 * again. A tap travels the other way, from the vote view through showChoiceSheet to the delegate.
 * Animations hold the controller strongly until they finish, the timer holds it weakly.
 */
#include "room/KWLVotingController.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/core/NSTimer+KWLBlockSupport.h"
#include "models/room/KWLVote.h"
#include "models/room/KWLVoteOption.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "room/KWLVoteGoldBarLabel.h"
#include "room/KWLVoteVotingTimeView.h"
#include "room/KWLVoteVotingView.h"
#include "room/KWLVotingControllerDelegate.h"

namespace {

// Options A and B by position; both null unless there are at least two.
std::pair<std::shared_ptr<KWLVoteOption>, std::shared_ptr<KWLVoteOption>> optionsOf(const KWLVote* vote) {
  if (!vote || !vote->voteOptionsArray() || vote->voteOptionsArray()->size() < 2) return {};
  return {(*vote->voteOptionsArray())[0], (*vote->voteOptionsArray())[1]};
}

// Pads to at least two digits: 5 becomes 05, while 100 stays 100.
std::string twoDigits(long long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld", n);
  return buf;
}

}  // namespace

KWLVotingController::~KWLVotingController() { stopTimer(); }

void KWLVotingController::loadView() {
  auto root = std::make_shared<ui::View>();
  root->setClipsToBounds(true);
  setView(root);
  votingViewExpand_ = true;
  voteViewNeedWidth_ = 190;
  voting_ = false;

  voteBgView_ = std::make_shared<ui::View>();
  voteBgView_->setBackgroundColor(ui::Color::clearColor());
  voteBgView_->layer().setShadowOffset({0, 1});
  voteBgView_->layer().setShadowColor(ui::Color::rgba(0, 0, 0, 0.4));
  voteBgView_->layer().setCornerRadius(4);
  voteBgView_->setClipsToBounds(true);
  root->addSubview(voteBgView_);

  voteView_ = KWLVoteVotingView::voteVotingView();
  // setCanVote may have run before the view existed, so the stored value is handed on here.
  voteView_->setCanVote(canVote_);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  voteView_->setVoteAction([weak] {
    if (auto self = std::static_pointer_cast<KWLVotingController>(weak.lock())) self->showChoiceSheet();
  });
  voteBgView_->addSubview(voteView_);

  voteDismissBtn_ = std::make_shared<ui::Button>();
  voteDismissBtn_->titleLabel().setFont(ui::Font::systemFont(12));
  // Lets the title take several lines, which the one-character-per-line text of the shrunk tab
  // needs.
  voteDismissBtn_->titleLabel().setNumberOfLines(0);
  voteDismissBtn_->setImage(ui::Image::named("vote_shrink"));
  voteDismissBtn_->setAlpha(0);
  voteDismissBtn_->addTarget(weak, ui::ControlEvent::TouchDown, [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<KWLVotingController>(weak.lock())) self->shrinkOrExpand();
  });
  voteBgView_->addSubview(voteDismissBtn_);

  voteTimeView_ = KWLVoteVotingTimeView::voteVotingTimeView();
  voteTimeView_->setAlpha(0);
  root->addSubview(voteTimeView_);
}

bool KWLVotingController::isPortrait() const {
  const auto o = ui::Device::current().orientation();
  return o != ui::InterfaceOrientation::LandscapeLeft && o != ui::InterfaceOrientation::LandscapeRight;
}

void KWLVotingController::viewDidLayoutSubviews() {
  const bool portrait = isPortrait();
  const double W = view()->bounds().size.width;
  const double panelWidth = voteViewNeedWidth_ + 40;
  // Frames through bounds and centre, so a shrunk panel keeps its translation.
  const auto place = [](ui::View& v, const ui::Rect& r) {
    v.setBounds({0, 0, r.size.width, r.size.height});
    v.setCenter({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
  };
  // Portrait keeps the panel at the left edge with the tab on its right end; landscape mirrors
  // this. With W = 667 and a needed width of 200, the landscape panel is 240 wide and starts at
  // 427.
  if (portrait) {
    place(*voteBgView_, {0, 0, panelWidth, kPanelHeight});
    voteDismissBtn_->setFrame({panelWidth - kTabWidth, 0, kTabWidth, kPanelHeight});
    voteView_->setFrame({6, 10, panelWidth - 6 - 5 - kTabWidth, 45});
    voteTimeView_->setFrame({10, kPanelHeight, panelWidth, 25});
  } else {
    place(*voteBgView_, {W - panelWidth, 0, panelWidth, kPanelHeight});
    voteDismissBtn_->setFrame({0, 0, kTabWidth, kPanelHeight});
    voteView_->setFrame({kTabWidth + 10, 10, panelWidth - kTabWidth - 10 - 6, 45});
    voteTimeView_->setFrame({W + 10 - panelWidth, kPanelHeight, panelWidth, 25});
  }
  // A shrunk panel was moved towards the edge used by the former orientation, so a turn expands it
  // and picks the matching icon. The new value is stored first so that another layout pass does
  // not repeat this.
  if (portrait != orientationPortrait_) {
    orientationPortrait_ = portrait;
    expandVotingView();
  }
}

void KWLVotingController::setCanVote(bool canVote) {
  canVote_ = canVote;
  if (voteView_) voteView_->setCanVote(canVote);
}

void KWLVotingController::refresh(const std::shared_ptr<KWLVote>& vote) {
  // With fewer than two options both totals and titles are passed as missing, which empties them
  // instead of leaving old numbers.
  auto [a, b] = optionsOf(vote.get());
  updateVoteWithOp1Value(a ? a->optValue() : std::nullopt, b ? b->optValue() : std::nullopt,
                         a ? a->optTitle() : std::nullopt, b ? b->optTitle() : std::nullopt);
}

void KWLVotingController::updateWithVote(const std::shared_ptr<KWLVote>& v) {
  if (!v || !v->voteID()) return;
  loadViewIfNeeded();
  const std::string status = v->voteStatus().value_or("");
  if (status == "voting") {
    // The same vote again brings new numbers only; no transition is started.
    if (voting_ && vote_ && vote_->voteID() == v->voteID()) {
      vote_ = v;
      refresh(v);
      return;
    }
    voteFinished_ = false;
    vote_ = v;
    if (voting_) {
      // Another vote replaces the running one: its end shows first.
      auto self = std::static_pointer_cast<KWLVotingController>(shared_from_this());
      // refresh waits for the completion because the badge is decided from the stored totals;
      // refreshing now would judge the old vote by the new one's numbers. endVotingCompletion
      // clears voting_ at once, so beginVoting then passes its guard.
      endVotingCompletion([self, v] {
        self->refresh(v);
        self->beginVoting(v);
      });
    } else {
      refresh(v);
      beginVoting(v);
    }
    return;
  }
  // Final totals go in before the result is shown, since the badge is derived from them. A status
  // other than voting or finished stops after this refresh.
  refresh(v);
  if (status != "finished") return;
  if (voteFinished_) {
    voteView_->endVotingAndResult();
  } else {
    // Set so that endVotingCompletion passes its guard even if this panel did not see the vote
    // running, for instance when the first update already says finished.
    voting_ = true;
    endVotingCompletion({});
  }
  voteFinished_ = true;
}

void KWLVotingController::beginVoting(const std::shared_ptr<KWLVote>& v) {
  if (voting_) return;
  loadViewIfNeeded();
  // The tab that expands the panel is faded out during a vote, so a shrunk panel has to be opened
  // here.
  if (!votingViewExpand_) expandVotingView();
  voting_ = true;
  vote_ = v;
  voteView_->startVoting();
  // Because the panel now runs, a refresh through updateWithVote keeps the numbers current.
  refresh(v);
  auto self = std::static_pointer_cast<KWLVotingController>(shared_from_this());
  ui::View::animate(
      kTransitionSeconds,
      [self] {
        self->voteTimeView_->setAlpha(1);
        self->voteDismissBtn_->setAlpha(0);
        self->voteBgView_->setBackgroundColor(ui::Color::clearColor());
      },
      [self, v](bool) { self->startTimer(v); });
}

void KWLVotingController::startTimer(const std::shared_ptr<KWLVote>& v) {
  // Stops the previous timer first, so that a replaced one does not go on writing to the same
  // label.
  stopTimer();
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  voteTimer_ = kwl_scheduledTimerInCommonModesWithTimeInterval(
      1,
      [weak, v] {
        auto self = std::static_pointer_cast<KWLVotingController>(weak.lock());
        if (!self) return;
        // Once the end date has passed, this stops the timer and leaves 00:00 standing. The result
        // appears with the finished status, not with the end of the countdown.
        self->voteTimeView_->voteTimeLabel().setText(
            timeFormatDecountFromDate(v->voteEndDate(), [self] { self->stopTimer(); }));
      },
      true);
}

void KWLVotingController::stopTimer() {
  // The validity test allows repeated calls, such as one from the countdown and a later one from
  // the destructor.
  if (voteTimer_ && voteTimer_->isValid()) voteTimer_->invalidate();
}

void KWLVotingController::endVotingCompletion(std::function<void()> completion) {
  // Outside a running vote this returns without calling completion. Clearing voting_ before the
  // animation keeps a second call from ending the vote twice.
  if (!voting_) return;
  voting_ = false;
  stopTimer();
  auto self = std::static_pointer_cast<KWLVotingController>(shared_from_this());
  ui::View::animate(
      kTransitionSeconds,
      [self] {
        self->voteTimeView_->setAlpha(0);
        self->voteDismissBtn_->setAlpha(1);
        self->voteBgView_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.3));
      },
      [self, completion = std::move(completion)](bool) {
        self->voteView_->endVotingAndResult();
        if (completion) completion();
      });
}

void KWLVotingController::updateVoteWithOp1Value(std::optional<std::int64_t> a, std::optional<std::int64_t> b,
                                                 const std::optional<std::string>& ta,
                                                 const std::optional<std::string>& tb) {
  loadViewIfNeeded();
  const double width = voteView_->updateVoteWithOp1Value(a, b, ta, tb);
  // A layout is forced only for a changed width: a total growing from 40 to 48 points moves the
  // need from 220 to 228 and the panel from 260 to 268.
  if (width != voteViewNeedWidth_) {
    voteViewNeedWidth_ = width;
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
  }
}

std::string KWLVotingController::timeFormatDecountFromDate(std::optional<foundation::WallTime> date,
                                                           const std::function<void()>& completion) {
  // A missing date counts as 0 seconds left; that is not below 0, so it yields 00:00 without
  // running completion.
  const double r =
      date ? std::chrono::duration<double>(*date - foundation::Clock::current().wallNow()).count() : 0.0;
  if (r < 0) {
    if (completion) completion();
    return "00:00";
  }
  // Drops the fraction, so 59.9 shows as 00:59. 3725 seconds give 01:02:05, and 125 give 02:05
  // because zero hours are left out.
  const auto s = static_cast<long long>(r);
  const std::string hours = twoDigits(s / 3600);
  const std::string minutes = twoDigits((s % 3600) / 60);
  const std::string seconds = twoDigits(s % 60);
  if (hours == "00") return minutes + ":" + seconds;
  return hours + ":" + minutes + ":" + seconds;
}

void KWLVotingController::shrinkOrExpand() {
  if (votingViewExpand_) {
    shrinkVotingView();
  } else {
    expandVotingView();
  }
}

void KWLVotingController::shrinkVotingView() {
  loadViewIfNeeded();
  // The distance that leaves just the tab visible. With a panel of 240 and a tab of, say, 30, d is
  // -210: portrait moves left by 210, landscape right by 210. Bounds ignore the translation, so a
  // panel already moved gives the same distance.
  const double d = voteDismissBtn_->bounds().size.width - voteBgView_->bounds().size.width;
  const double dx = isPortrait() ? d : -d;
  auto self = std::static_pointer_cast<KWLVotingController>(shared_from_this());
  ui::View::animate(
      kTransitionSeconds, [self, dx] { self->voteBgView_->setTransform(ui::AffineTransform::translation(dx, 0)); },
      [self](bool) {
        self->voteDismissBtn_->setTitle(KWLLocalizedString("查\n看\n投\n票"));
        self->voteDismissBtn_->setImage(nullptr);
        self->votingViewExpand_ = false;
      });
}

// Also runs on an expanded panel after a turn; the slide then changes nothing, but the icon is
// chosen anew.
void KWLVotingController::expandVotingView() {
  loadViewIfNeeded();
  auto self = std::static_pointer_cast<KWLVotingController>(shared_from_this());
  ui::View::animate(
      kTransitionSeconds, [self] { self->voteBgView_->setTransform(ui::AffineTransform::identity()); },
      [self](bool) {
        self->voteDismissBtn_->setImage(ui::Image::named(self->isPortrait() ? "vote_shrink" : "vote_shrink_orien"));
        self->voteDismissBtn_->setTitle(std::nullopt);
        self->votingViewExpand_ = true;
      });
}

void KWLVotingController::showChoiceSheet() {
  auto [a, b] = optionsOf(vote_.get());
  if (!a || !b || !a->optTitle() || !b->optTitle()) return;
  auto sheet = ui::AlertView::actionSheet(
      "", std::static_pointer_cast<KWLVotingController>(shared_from_this()), KWLLocalizedString("取消"), std::nullopt,
      {kwl_stringWithFormat(KWLLocalizedString("A: %@"), {*a->optTitle()}),
       kwl_stringWithFormat(KWLLocalizedString("B: %@"), {*b->optTitle()})});
  sheet->setTag(kChoiceSheetTag);
  sheet->show();
  sheet_ = sheet;
}

void KWLVotingController::clickedButtonAtIndex(ui::AlertView& sheet, long index) {
  if (sheet.tag() != kChoiceSheetTag) return;
  auto [a, b] = optionsOf(vote_.get());
  if (!a || !b) return;
  // Indexes 0 and 1 follow the order in which showChoiceSheet listed A and B; any other index
  // picks nothing.
  std::shared_ptr<KWLVoteOption> chosen = index == 0 ? a : index == 1 ? b : nullptr;
  if (!chosen) return;
  // The choice is only reported, and no total changes here; if the delegate is gone, the choice is
  // dropped.
  if (auto d = delegate_.lock()) d->votingControllerVoteWithVoteOption(chosen);
}
