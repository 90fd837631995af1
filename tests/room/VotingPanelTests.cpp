// The voting panel: its states (idle, running, finished) driven by the broadcast's vote on
// the manual clock, the countdown text, bars and result, the shrink tab, and a viewer's
// choice of an option.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "models/room/KWLVote.h"
#include "models/room/KWLVoteOption.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "room/KWLVoteGoldBarLabel.h"
#include "room/KWLVoteProgressView.h"
#include "room/KWLVoteVotingTimeView.h"
#include "room/KWLVoteVotingView.h"
#include "room/KWLVotingController.h"
#include "room/KWLVotingControllerDelegate.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

// Keeps the identifiers of the chosen options in the order they arrive, so one comparison shows
// both what was chosen and how often. An option without an identifier is recorded as -1 instead of
// being lost.
class RecordingVoteDelegate : public KWLVotingControllerDelegate {
 public:
  void votingControllerVoteWithVoteOption(const std::shared_ptr<KWLVoteOption>& option) override {
    chosen.push_back(option->optID().value_or(-1));
  }
  std::vector<std::int64_t> chosen;
};

// Each test gets its own panel, placed in the window and laid out before the first vote arrives,
// because the bar tests measure real widths. The panel starts with voting allowed, and tests that
// need the broadcaster's view switch it off.
class VotingPanelTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    panel = std::make_shared<KWLVotingController>();
    panel->setCanVote(true);
    panel->setDelegate(delegate);
    panel->view()->setFrame({0, 120, 375, 90});
    window->addSubview(panel->view());
    window->layoutIfNeeded();
  }
  // A vote ending `secondsLeft` from now; options given as (bars) with titles "x<id>".
  std::shared_ptr<KWLVote> vote(std::int64_t id, const std::string& status, std::vector<std::int64_t> bars,
                                double secondsLeft = 125.5) {
    // The pattern carries milliseconds and the formatter works in UTC, so an end such as 125.5
    // seconds ahead keeps its half second on the way through JSON.
    static const foundation::DateFormatter fmt("yyyy-MM-dd'T'HH:mm:ss.SSSZ", "UTC");
    std::string options;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      // Option ids are derived from the vote id: vote 7 gets options 70 and 71. The titles
      // therefore show which vote the panel is drawing, which matters when one vote replaces
      // another.
      const auto optionId = id * 10 + std::int64_t(i);
      options += (i ? "," : "") + std::string(R"({"id": )") + std::to_string(optionId) + R"(, "name": "x)" +
                 std::to_string(optionId) + R"(", "n_bars": )" + std::to_string(bars[i]) +
                 R"(, "order_no": )" + std::to_string(i) + "}";
    }
    // The end is counted from the manual clock at the moment of this call, so a vote built later
    // in a test ends later. A negative secondsLeft gives an end already in the past.
    const auto ends = clock().wallNow() + std::chrono::milliseconds(std::int64_t(secondsLeft * 1000));
    return KWLBaseModel::objectWithKeyValues<KWLVote>(
        *foundation::parseJson(R"({"id": )" + std::to_string(id) + R"(, "status": ")" + status +
                               R"(", "ended_on": ")" + fmt.format(ends) + R"(", "vote_options": [)" + options +
                               "]}"));
  }
  // What a viewer sees, as one line.
  std::string look() {
    auto& v = panel->voteView();
    std::string s = v.optTitle1Label().text() + "=" + v.optGoldBar1Label().text() + " " +
                    v.optTitle2Label().text() + "=" + v.optGoldBar2Label().text();
    // Either flag adds a word only when it is set. While a replaced vote is ending neither is set,
    // and the line then shows no state word at all.
    s += panel->voting() ? " running" : "";
    s += panel->voteFinished() ? " finished" : "";
    if (!v.victoryImageView().isHidden() && v.victoryImageView().image()) {
      s += " badge:" + v.victoryImageView().image()->name();
    }
    s += " countdown:" + panel->voteTimeView().voteTimeLabel().text();
    // Only full alpha counts as shown; any other value reads as hidden. The label's text is
    // printed in both cases, so a hidden countdown still shows the last text it held.
    s += panel->voteTimeView().alpha() == 1 ? "(shown)" : "(hidden)";
    s += panel->voteDismissBtn().alpha() == 1 ? " tab" : "";
    return s;
  }

  std::shared_ptr<RecordingVoteDelegate> delegate = std::make_shared<RecordingVoteDelegate>();
  std::shared_ptr<KWLVotingController> panel;
};

// All rows run on one panel, so each starts from the state the row before it left. Moving or
// removing a row changes what the later ones should see.
TEST_F(VotingPanelTest, StatesFollowTheVotesStatusRowByRow) {
  struct Row {
    const char* what;
    std::int64_t id;  // 0: no update, -1: a vote without identifier
    const char* status;
    std::vector<std::int64_t> bars;
    double secondsLeft;  // the vote's end, from the moment of the update
    double thenSeconds;  // the clock then runs this long
    std::string look;
  };
  // The countdown texts follow from the seconds the clock has run. The first vote ends at 125.5 s;
  // after 1.25 s there are 124.25 s left, shown as 02:04, and one second later 02:03, although the
  // repeated vote named an end only 10 s away. The second vote has 3725 s, and after 0.2 + 1.3 s
  // the remaining 3723.5 s read 01:02:03.
  const std::vector<Row> rows = {
      {"no identifier: ignored", -1, "voting", {1, 1}, 100, 1, "= = countdown:(hidden)"},
      {"a running vote begins: bars, then the countdown each second", 1, "voting", {3, 1}, 125.5, 1.25,
       "A: x10=3 B: x11=1 running countdown:02:04(shown)"},
      {"the same vote again only updates numbers; the countdown keeps its end", 1, "voting", {12345, 1}, 10, 1,
       "A: x10=12,345 B: x11=1 running countdown:02:03(shown)"},
      {"an unknown status only updates numbers", 1, "counting", {4, 1}, 10, 0,
       "A: x10=4 B: x11=1 running countdown:02:03(shown)"},
      {"a new vote replaces the running one: the old one ends first", 2, "voting", {0, 0}, 3725, 0.2,
       "A: x10=4 B: x11=1 countdown:02:03(hidden) tab"},
      {"... and the new one starts when the end transition completes", 0, "", {}, 0, 0.3 + 1,
       "A: x20=0 B: x21=0 running countdown:01:02:03(shown)"},
      {"finished: the result, the tab and the dark panel", 2, "finished", {1, 5}, 0, 0.25,
       "A: x20=1 B: x21=5 finished badge:vote_win countdown:01:02:03(hidden) tab"},
      {"finished again redraws the result with new totals", 2, "finished", {5, 5}, 0, 0,
       "A: x20=5 B: x21=5 finished badge:vote_draw countdown:01:02:03(hidden) tab"},
      {"a later vote runs again from the finished state", 3, "voting", {0, 2}, 59 * 60 + 59.5 + 1.25, 0.25 + 1,
       "A: x30=0 B: x31=2 running countdown:59:59(shown)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // This vote has a status but no id, and the panel must stay blank. A row with id 0 sends
    // nothing and only lets the clock run, which shows what the panel does by itself.
    if (row.id == -1) {
      panel->updateWithVote(KWLBaseModel::objectWithKeyValues<KWLVote>(*foundation::parseJson(R"({"status": "voting"})")));
    } else if (row.id > 0) {
      panel->updateWithVote(vote(row.id, row.status, row.bars, row.secondsLeft));
    }
    advanceSeconds(row.thenSeconds);
    EXPECT_EQ(look(), row.look);
  }
}

// The first update this panel gets is already finished, with an end 30 s ago. No countdown ever
// ran, so its text is empty rather than 00:00 and no timer exists.
TEST_F(VotingPanelTest, ViewerEnteringAfterTheEndSeesTheResultAtOnce) {
  panel->updateWithVote(vote(5, "finished", {3, 1}, -30));
  advanceSeconds(0.25);
  EXPECT_EQ(look(), "A: x50=3 B: x51=1 finished badge:vote_win countdown:(hidden) tab");
  // With 3 bars against 1 the second option has lost, and only the loser's bar is drawn inactive.
  EXPECT_TRUE(panel->voteView().optProgress2View().inactive());
  EXPECT_FALSE(panel->voteView().optProgress1View().inactive());
  EXPECT_EQ(panel->voteBgView().backgroundColor(), ui::Color::rgba(0, 0, 0, 0.3));
  EXPECT_FALSE(panel->voteTimer());
}

// The end of the countdown and the end of the vote are separate: the clock stops the timer, but
// only a finished status brings the result.
TEST_F(VotingPanelTest, PastEndStopsTheCountdownAtZeroButKeepsRunningUntilFinished) {
  panel->updateWithVote(vote(1, "voting", {1, 1}, 1.5));
  // After 1.25 s a quarter of a second is left, which already reads 00:00. The end has not passed
  // yet, so the timer must still be valid here; the next second takes it past the end and stops
  // it.
  advanceSeconds(0.25 + 1);
  EXPECT_EQ(panel->voteTimeView().voteTimeLabel().text(), "00:00");
  ASSERT_TRUE(panel->voteTimer());
  EXPECT_TRUE(panel->voteTimer()->isValid());
  advanceSeconds(1);
  EXPECT_EQ(panel->voteTimeView().voteTimeLabel().text(), "00:00");
  EXPECT_FALSE(panel->voteTimer()->isValid());
  EXPECT_TRUE(panel->voting());
  EXPECT_TRUE(panel->voteView().victoryImageView().isHidden());
}

TEST_F(VotingPanelTest, CountdownText) {
  // The manual clock stands still between advances, so this moment equals the one the function
  // compares with and the expected texts are exact.
  const auto now = clock().wallNow();
  // Hours appear only from 3600 s on and are not limited to two digits: 3599 gives 59:59, 3600
  // gives 01:00:00 and 360000 gives 100:00:00.
  const std::vector<std::pair<double, std::string>> rows = {
      {3725, "01:02:05"}, {125, "02:05"}, {360000, "100:00:00"}, {3599, "59:59"}, {3600, "01:00:00"},
      {0, "00:00"}, {-1, "00:00"}};
  for (const auto& [seconds, text] : rows) {
    int completions = 0;
    EXPECT_EQ(KWLVotingController::timeFormatDecountFromDate(
                  now + std::chrono::milliseconds(std::int64_t(seconds * 1000)), [&] { ++completions; }),
              text)
        << seconds;
    // The completion runs only for an end that has passed. Exactly zero seconds left gives the
    // same text as -1 but must not report completion.
    EXPECT_EQ(completions, seconds < 0 ? 1 : 0) << seconds;
  }
  // A vote without an end date also reads 00:00, and an empty completion has to be accepted along
  // with it.
  EXPECT_EQ(KWLVotingController::timeFormatDecountFromDate(std::nullopt, {}), "00:00");
}

TEST_F(VotingPanelTest, BarsShareTheSumAndMovesDuringAMoveAreDropped) {
  panel->updateWithVote(vote(1, "voting", {3, 1}));
  advanceSeconds(0.5);
  auto& a = panel->voteView().optProgress1View();
  auto& b = panel->voteView().optProgress2View();
  // The width comes from the laid-out view, so the expectations hold for whatever track the layout
  // gives. The check that follows makes sure it is wide enough for the percentages to mean
  // something.
  const double track = a.bounds().size.width;
  ASSERT_GT(track, 20);
  EXPECT_DOUBLE_EQ(a.progressPercent(), 0.75);
  // Each bar gets its share of the sum, 3 of 4 and 1 of 4. The fill starts half a point in and is
  // one point shorter than its share, which leaves half a point free at both ends.
  EXPECT_DOUBLE_EQ(a.progressView().frame().size.width, track * 0.75 - 1);
  EXPECT_DOUBLE_EQ(b.progressView().frame().size.width, track * 0.25 - 1);
  EXPECT_EQ(a.progressView().frame().origin.x, 0.5);

  panel->updateWithVote(vote(1, "voting", {1, 1}));
  advanceSeconds(0.2);
  panel->updateWithVote(vote(1, "voting", {0, 1}));  // arrives while the bars move: dropped
  advanceSeconds(0.5);
  EXPECT_DOUBLE_EQ(a.progressPercent(), 0.5);
  // The dropped update was not kept for later, since the bar rested at one half. The same numbers
  // must be sent again once the bars are still.
  panel->updateWithVote(vote(1, "voting", {0, 1}));
  advanceSeconds(0.5);
  EXPECT_DOUBLE_EQ(a.progressPercent(), 0);
  // An empty share has a width of exactly 0; taking the one point off here too would give -1.
  EXPECT_DOUBLE_EQ(a.progressView().frame().size.width, 0);
}

TEST_F(VotingPanelTest, NeededWidthFollowsTheWiderTotal) {
  // A vote without options leaves bare prefixes as titles and the panel at its smallest width,
  // 180, with a background 40 wider.
  panel->updateWithVote(vote(1, "voting", {}));
  EXPECT_EQ(panel->voteViewNeedWidth(), 180);
  EXPECT_EQ(panel->voteView().optTitle1Label().text(), "A: ");
  EXPECT_EQ(panel->voteView().optTitle2Label().text(), "B: ");
  EXPECT_EQ(panel->voteBgView().frame().size.width, 220);

  panel->updateWithVote(vote(1, "voting", {1234567, 1}));
  const double w = panel->voteViewNeedWidth();
  EXPECT_GT(w, 190);
  EXPECT_LE(w, 265);
  EXPECT_EQ(panel->voteBgView().frame().size.width, w + 40);
  // A total of sixteen digits would need more room than there is, so this checks that the width
  // stops at 265 instead of growing with the text.
  panel->updateWithVote(vote(1, "voting", {std::int64_t(1e15), 1}));
  EXPECT_LE(panel->voteViewNeedWidth(), 265);
}

TEST_F(VotingPanelTest, ViewerChoosesAnOptionThroughTheSheet) {
  panel->updateWithVote(vote(7, "voting", {1, 2}));
  panel->voteView().vote();
  auto sheet = panel->choiceSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), "A: x70");
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), "B: x71");
  EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "取消");
  ASSERT_TRUE(sheet->tapButtonAtIndex(1));
  EXPECT_EQ(delegate->chosen, std::vector<std::int64_t>{71});

  panel->voteView().vote();
  ASSERT_TRUE(panel->choiceSheet()->tapButtonAtIndex(panel->choiceSheet()->cancelButtonIndex()));
  EXPECT_EQ(delegate->chosen.size(), 1u) << "cancel chooses nothing";

  // The vote is replaced by one without two options while the sheet is up.
  panel->voteView().vote();
  sheet = panel->choiceSheet();
  // The sheet still on screen was built from two options. Tapping its first button must choose
  // nothing, even though option 70 still exists, because the vote behind it now has just one
  // option.
  panel->updateWithVote(vote(7, "voting", {1}));
  ASSERT_TRUE(sheet->tapButtonAtIndex(0));
  EXPECT_EQ(delegate->chosen.size(), 1u);
  panel->voteView().vote();
  // The controller may still hold the earlier sheet, so either no sheet or one that is not visible
  // counts as none.
  EXPECT_FALSE(panel->choiceSheet() && panel->choiceSheet()->isVisible()) << "fewer than two options: no sheet";
}

TEST_F(VotingPanelTest, NoSheetForTheBroadcasterOrAfterTheEnd) {
  panel->setCanVote(false);
  panel->updateWithVote(vote(1, "voting", {1, 2}));
  panel->voteView().vote();
  // No sheet has been shown in this test before, so a null pointer is enough to prove that the tap
  // was ignored, here and after the end.
  EXPECT_FALSE(panel->choiceSheet());
  panel->setCanVote(true);
  panel->updateWithVote(vote(1, "finished", {1, 2}));
  advanceSeconds(0.25);
  panel->voteView().vote();
  EXPECT_FALSE(panel->choiceSheet());
}

TEST_F(VotingPanelTest, TabShrinksAndExpandsTheFinishedPanel) {
  panel->updateWithVote(vote(1, "finished", {1, 2}));
  advanceSeconds(0.25);
  const double width = panel->voteBgView().bounds().size.width;
  panel->voteDismissBtn().sendActionsForControlEvents(ui::ControlEvent::TouchDown);
  advanceSeconds(0.25);
  EXPECT_FALSE(panel->votingViewExpand());
  // The panel slides left by its width less 20 points, so a strip of 20 stays in view and the tab
  // remains within reach to bring it back.
  EXPECT_EQ(panel->voteBgView().transform().tx, 20 - width);
  // The shrunk tab is labelled with one character per line, so that the text runs downwards.
  EXPECT_EQ(panel->voteDismissBtn().titleForState(ui::ControlStates::Normal), "查\n看\n投\n票");
  panel->voteDismissBtn().sendActionsForControlEvents(ui::ControlEvent::TouchDown);
  advanceSeconds(0.25);
  EXPECT_TRUE(panel->votingViewExpand());
  EXPECT_EQ(panel->voteBgView().transform().tx, 0);
  EXPECT_EQ(panel->voteDismissBtn().imageForState(ui::ControlStates::Normal)->name(), "vote_shrink");
}

TEST_F(VotingPanelTest, RendersRunningAndFinishedPanels) {
  window->setBackgroundColor(ui::Color::rgb255(60, 70, 90));
  // Both pictures use vote 1 on one panel, so the second is drawn after a real change from running
  // to finished.
  for (const auto& [name, status] : {std::pair{"vote_panel_running", "voting"}, {"vote_panel_finished", "finished"}}) {
    panel->updateWithVote(vote(1, status, {1234, 4321}));
    // Half a second lets the transition and the bars come to rest, and one more second lets the
    // countdown tick, so the picture shows no half-way state.
    advanceSeconds(0.5 + 1);
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name + ".png";
    ASSERT_TRUE(renderer.writePng(png).ok());
    // The size limit is only a rough check that something was drawn; the picture's content is not
    // compared.
    EXPECT_GT(std::filesystem::file_size(png), 2000u);
    // When this variable names a folder, the pictures are also written there for viewing. Without
    // it they exist only in the test's data folder.
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name + ".png").ok());
    }
  }
}

}  // namespace
}  // namespace kwltest
