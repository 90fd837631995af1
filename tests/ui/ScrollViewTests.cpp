// Scroll view: animated offsets under the manual clock, paging after a drag with the
// deceleration callbacks, tracking mode while dragging, and the wheel.
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/ScrollView.h"
#include "tests/ui/ListTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace {

// The content is 2000 points tall in a view 400 tall, so without insets the vertical offset runs
// from 0 to 1600. The upper limits in the tests below come from that difference and move if either
// size changes.
class ScrollViewTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    scroll = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 300, 400});
    scroll->setContentSize({300, 2000});
    log = std::make_shared<uitest::ScrollLog>();
    scroll->setDelegate(log);
    window->addSubview(scroll);
  }
  std::shared_ptr<ui::ScrollView> scroll;
  std::shared_ptr<uitest::ScrollLog> log;
};

TEST_F(ScrollViewTest, AnimatedOffsetMovesOverTimeAndEndsOnce) {
  scroll->setContentOffset({0, 300}, true);
  EXPECT_EQ(scroll->contentOffset().y, 0) << "an animated change must not apply at once";
  // The first wait must end inside the animation and the two together, 0.35 seconds, must reach
  // past its end, so a changed animation length needs new waits here.
  advanceSeconds(0.15);
  const double mid = scroll->contentOffset().y;
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 300);
  advanceSeconds(0.2);
  EXPECT_EQ(scroll->contentOffset().y, 300);
  EXPECT_EQ(log->count("didEndScrollingAnimation"), 1);
  EXPECT_GT(log->scrolls, 2) << "did-scroll runs on every step of the animation";
  // The extra second leaves room for a second end callback, which must not come.
  advanceSeconds(1);
  EXPECT_EQ(log->count("didEndScrollingAnimation"), 1);
}

TEST_F(ScrollViewTest, NewAnimatedOffsetReplacesTheRunningOne) {
  scroll->setContentOffset({0, 300}, true);
  advanceSeconds(0.1);
  // The first animation is still on its way to 300 here. One end callback in total means that the
  // replaced animation reports none of its own.
  scroll->setContentOffset({0, 100}, true);
  advanceSeconds(0.5);
  EXPECT_EQ(scroll->contentOffset().y, 100);
  EXPECT_EQ(log->count("didEndScrollingAnimation"), 1);
}

TEST_F(ScrollViewTest, PagingSettlesOnPagesAndReportsTheEndOfDeceleration) {
  // A frame 300 wide over content 900 wide gives pages at offsets 0, 300 and 600.
  scroll->setFrame({0, 0, 300, 300});
  scroll->setContentSize({900, 300});
  scroll->setPagingEnabled(true);
  struct Case {
    ui::Point from, to;
    double seconds;
    double startOffset;
    double expected;
  };
  // Speed decides as well as distance. The first drag moves the content by only about 100 of 300
  // points, nearer to page 0, yet turns the page because it is quick. The last one goes from 300
  // to about 560, beyond the midpoint at 450, so it settles on 600 without a flick.
  const Case cases[] = {
      {{250, 150}, {150, 150}, 0.1, 0, 300},    // a quick flick turns one page
      {{250, 150}, {200, 150}, 1.0, 300, 300},  // a slow short drag springs back
      {{100, 150}, {200, 150}, 0.1, 300, 0},    // a flick back
      {{280, 150}, {20, 150}, 2.0, 300, 600},   // a slow drag past half a page
  };
  for (const auto& c : cases) {
    scroll->setContentOffset({c.startOffset, 0});
    // Cleared after the start offset is set, so that the first entry in the log belongs to the
    // drag.
    log->calls.clear();
    ui::EventSynthesizer::drag(*window, c.from, c.to, 10, c.seconds);
    advanceSeconds(1);
    EXPECT_EQ(scroll->contentOffset().x, c.expected) << "drag from " << c.from.x << " to " << c.to.x;
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(log->calls.front(), "willBeginDragging");
    // When the drag ends with a deceleration, its end must be the last callback. When it does not,
    // no end of deceleration may be reported.
    if (log->count("didEndDragging(decelerate)") == 1) EXPECT_EQ(log->calls.back(), "didEndDecelerating");
    else EXPECT_EQ(log->count("didEndDecelerating"), 0);
  }
}

TEST_F(ScrollViewTest, DraggingHoldsDefaultModeTimersAndCoastsWithinBounds) {
  int fired = 0;
  auto timer = foundation::Timer::scheduledSeconds(0.05, true, [&](foundation::Timer&) { ++fired; });
  const int before = fired;
  // The drag lasts 0.1 seconds, two periods of the timer, so an unchanged count shows that
  // tracking mode held it back.
  ui::EventSynthesizer::drag(*window, {150, 300}, {150, 20}, 10, 0.1);
  EXPECT_TRUE(log->trackingWhileDragging);
  EXPECT_EQ(fired, before) << "a Default-mode timer fired while the user dragged";
  EXPECT_EQ(foundation::RunLoop::main().currentMode(), foundation::RunLoopMode::Default);
  EXPECT_EQ(log->count("didEndDragging(decelerate)"), 1);
  advanceSeconds(3);
  EXPECT_GT(fired, before);
  EXPECT_GT(scroll->contentOffset().y, 280) << "a flick coasts past where the finger left";
  // 1600 is the content height of 2000 less the view height of 400.
  EXPECT_LE(scroll->contentOffset().y, 1600);
  EXPECT_EQ(log->count("didEndDecelerating"), 1);
  // The timer repeats and its callback refers to a local variable, so it has to stop before the
  // test returns.
  timer->invalidate();
}

TEST_F(ScrollViewTest, PullPastTheTopSpringsBackToTheInset) {
  // The top inset of 64 moves the resting position at the top from 0 to -64.
  scroll->setContentInset({64, 0, 0, 0});
  scroll->setContentOffset({0, -64});
  ui::EventSynthesizer::drag(*window, {150, 100}, {150, 300}, 10, 1.0);
  EXPECT_LT(scroll->contentOffset().y, -64 - 50) << "the content follows the finger past the edge";
  advanceSeconds(1);
  EXPECT_EQ(scroll->contentOffset().y, -64);
}

TEST_F(ScrollViewTest, WheelAndScrollToTopStayInRange) {
  EXPECT_TRUE(scroll->scrollByWheel(0, 120));
  EXPECT_EQ(scroll->contentOffset().y, 120);
  // 120 + 5000 is cut to the limit of 1600. The next wheel step returns false because nothing is
  // left to scroll.
  scroll->scrollByWheel(0, 5000);
  EXPECT_EQ(scroll->contentOffset().y, 1600);
  EXPECT_FALSE(scroll->scrollByWheel(0, 10));
  scroll->setScrollsToTop(false);
  EXPECT_FALSE(scroll->scrollToTop());
  scroll->setScrollsToTop(true);
  EXPECT_TRUE(scroll->scrollToTop());
  advanceSeconds(0.4);
  EXPECT_EQ(scroll->contentOffset().y, 0);
}

}  // namespace
