// The broadcaster's warning notice on the manual clock: whole, fractional, zero, negative
// and non-numeric durations all end, the completion runs once after the fade, and a
// notice destroyed while counting never ticks again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "broadcast/overlay/KWLBroadcastWarningView.h"
#include "platform/ui/Label.h"
#include "tests/app/AppUiTestSupport.h"

namespace kwltest {
namespace {

// Drives the notice directly, with the fixture's window as its host and advanceSeconds moving the
// clock. A notice is made, counts down in its label, fades, and then reports through the
// completion passed to showInView. It never leaves its superview by itself, so a test must take it
// out again.
class BroadcastWarningViewTest : public AppUiTest {};

TEST_F(BroadcastWarningViewTest, EveryDurationCountsDownWholeSecondsAndEnds) {
  struct Row {
    double given;
    int counted;
  };
  // The expected counts fit rounding to the nearest second first, with 5 used when less than one
  // is left: 2.4 gives 2 and 2.6 gives 3, while 0.4 rounds to 0 and becomes 5.
  const Row rows[] = {{1, 1},  {5, 5},  {12, 12}, {2.4, 2},  {2.6, 3},
                      {0, 5},  {0.4, 5}, {-3, 5},  {-0.5, 5}, {std::nan(""), 5},
                      {std::numeric_limits<double>::infinity(), 5}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.given);
    auto notice = KWLBroadcastWarningView::make();
    int completions = 0;
    notice->showInView(*window, row.given, [&] { ++completions; });
    EXPECT_EQ(notice->superview(), window.get());
    EXPECT_EQ(notice->frame(), window->bounds());
    EXPECT_EQ(window->subviews().back().get(), notice.get()) << "above the other subviews";
    EXPECT_EQ(notice->timeLabel().text(), std::to_string(row.counted) + "秒后直播恢复");
    EXPECT_EQ(notice->descriptionLabel().text(), "您的直播涉嫌违规\n本次为警告\n再次违规将被停播");
    // Stops at the last second of the count. For a count of 1 this advances by nothing, and the
    // label must already read one second.
    advanceSeconds(row.counted - 1);
    EXPECT_EQ(notice->timeLabel().text(), "1秒后直播恢复");
    EXPECT_TRUE(notice->isCounting());
    advanceSeconds(1);
    EXPECT_FALSE(notice->isCounting()) << "fading once the count reaches zero";
    EXPECT_EQ(completions, 0) << "the completion waits for the fade";
    advanceSeconds(KWLBroadcastWarningView::kFadeSeconds + 0.05);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(notice->alpha(), 0);
    EXPECT_EQ(notice->superview(), window.get()) << "removing it is the owner's business";
    advanceSeconds(10);
    EXPECT_EQ(completions, 1);
    notice->removeFromSuperview();
  }
}

TEST_F(BroadcastWarningViewTest, AnEndlessServerValueCountsAnHourAtMost) {
  // A huge finite value is capped, unlike infinity, which falls back to 5.
  for (const double given : {1e300, 4000.0}) {
    EXPECT_EQ(KWLBroadcastWarningView::countedSeconds(given), KWLBroadcastWarningView::kMaxSeconds);
  }
  EXPECT_EQ(KWLBroadcastWarningView::countedSeconds(3599.6), 3600);
  auto notice = KWLBroadcastWarningView::make();
  notice->showInView(*window, 1e300, {});
  EXPECT_EQ(notice->timeLabel().text(), "3600秒后直播恢复");
  notice->removeFromSuperview();
}

TEST_F(BroadcastWarningViewTest, ANoticeDestroyedWhileCountingNeverTicksAgain) {
  int completions = 0;
  std::weak_ptr<KWLBroadcastWarningView> gone;
  {
    auto notice = KWLBroadcastWarningView::make();
    notice->showInView(*window, 5, [&] { ++completions; });
    advanceSeconds(2);
    gone = notice;
    // The window holds its subviews by shared pointer, so the notice dies only after both this
    // removal and the end of the scope.
    notice->removeFromSuperview();
  }
  EXPECT_TRUE(gone.expired());
  advanceSeconds(10);
  EXPECT_EQ(completions, 0);
}

}  // namespace
}  // namespace kwltest
