// The paging container: appearance forwarding to the child of the page shown, page changes
// by program (animated and not), by the next/previous steps and by a swipe coming to rest,
// and the page reported to the delegate.
#include <gtest/gtest.h>

#include "app/ui/KWLPageViewController.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/AppUiTestSupport.h"

namespace {
using Log = std::vector<std::string>;

// A page that writes its appearance calls, prefixed with its own name, into a log. The three pages
// share one log, so the order of calls across pages can be checked and not just the calls of one
// page.
class Child : public ui::ViewController {
 public:
  Child(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}
  void viewWillAppear(bool) override { log_->push_back(name_ + " will-appear"); }
  void viewDidAppear(bool) override { log_->push_back(name_ + " did-appear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + " will-disappear"); }
  void viewDidDisappear(bool) override { log_->push_back(name_ + " did-disappear"); }

 private:
  std::string name_;
  std::shared_ptr<Log> log_;
};

// Keeps the reported pages in order, repeats included, so a test can tell one report from two.
struct Pages : KWLPageViewControllerDelegate {
  std::vector<long> told;
  void pageViewController(KWLPageViewController&, long page) override { told.push_back(page); }
};

class PagingTest : public kwltest::AppUiTest {
 protected:
  // The pages and the delegate are in place before the pager becomes the root, so the first
  // appearance already goes to page 0. That leaves two entries for c0 in the log, which is why
  // most tests begin by calling take().
  void SetUp() override {
    AppUiTest::SetUp();
    for (int i = 0; i < 3; ++i) children.push_back(std::make_shared<Child>("c" + std::to_string(i), log));
    pager->addViewControllers(children);
    pager->setDelegate(pages);
    window->setRootViewController(pager);
    window->layoutIfNeeded();
  }
  // The log since the last call.
  Log take() {
    // The log is copied and then emptied in place. The pages hold the same vector by pointer, so
    // putting a new one here would cut them off from the fixture.
    Log out = *log;
    log->clear();
    return out;
  }
  double width() const { return pager->scrollView()->frame().width(); }

  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::vector<std::shared_ptr<ui::ViewController>> children;
  std::shared_ptr<KWLPageViewController> pager = std::make_shared<KWLPageViewController>();
  std::shared_ptr<Pages> pages = std::make_shared<Pages>();
};

TEST_F(PagingTest, ShowingTheContainerForwardsAppearanceToPageZeroOnly) {
  EXPECT_EQ(take(), (Log{"c0 will-appear", "c0 did-appear"}));
  ASSERT_TRUE(pager->scrollView());
  EXPECT_TRUE(pager->scrollView()->isPagingEnabled());
  EXPECT_FALSE(pager->scrollView()->bounces());
  EXPECT_EQ(pager->scrollView()->contentSize(), (ui::Size{3 * width(), pager->scrollView()->frame().height()}));
  EXPECT_EQ(children[0]->view()->frame(), pager->pageRect(0));
  // Views are loaded lazily: page 1 has been added and its place is counted in the content size,
  // but its view is not made before it is shown.
  EXPECT_FALSE(children[1]->isViewLoaded());
  EXPECT_EQ(kwl_pageViewController(*children[2]), pager.get());

  // Replacing the root takes the whole container away, and only the page that was showing hears
  // about it.
  window->setRootViewController(std::make_shared<ui::ViewController>());
  EXPECT_EQ(take(), (Log{"c0 will-disappear", "c0 did-disappear"}));
}

TEST_F(PagingTest, AnimatedProgrammaticChangesCompleteWhenTheScrollEnds) {
  take();
  pager->scrollToPage(2, true);
  // An animated change is split in two. The "will" calls go out at once and page() already gives
  // the target, while lastPage(), the "did" calls and the delegate wait until the scroll has
  // ended.
  EXPECT_EQ(take(), (Log{"c0 will-disappear", "c2 will-appear"}));
  EXPECT_EQ(pager->page(), 2u);
  EXPECT_EQ(pager->lastPage(), 0u);
  EXPECT_TRUE(pages->told.empty());
  advanceSeconds(1);
  EXPECT_EQ(take(), (Log{"c0 did-disappear", "c2 did-appear"}));
  EXPECT_EQ(pager->lastPage(), 2u);
  EXPECT_EQ(pager->scrollView()->contentOffset().x, 2 * width());
  EXPECT_EQ(children[2]->view()->frame(), pager->pageRect(2));

  pager->scrollToPage(1, true);
  advanceSeconds(1);
  EXPECT_EQ(take(), (Log{"c2 will-disappear", "c1 will-appear", "c2 did-disappear", "c1 did-appear"}));
  // The list still holds the 2 from the first change, so both completed changes are reported, in
  // order.
  EXPECT_EQ(pages->told, (std::vector<long>{2, 1}));
  EXPECT_EQ(pager->currentViewController(), children[1]);
}

TEST_F(PagingTest, ChangeWithoutAnimationCompletesAtOnce) {
  take();
  // The clock is not advanced here: the four calls, the report and the new offset all have to
  // happen before scrollToPage returns.
  pager->scrollToPage(1, false);
  EXPECT_EQ(take(), (Log{"c0 will-disappear", "c1 will-appear", "c0 did-disappear", "c1 did-appear"}));
  EXPECT_EQ(pages->told, (std::vector<long>{1}));
  EXPECT_EQ(pager->lastPage(), 1u);
  EXPECT_EQ(pager->scrollView()->contentOffset().x, width());
}

TEST_F(PagingTest, OutOfRangeAndEdgeStepsChangeNothing) {
  take();
  // With three pages the valid numbers are 0 to 2. Both 3 and -1 are ignored and not moved to the
  // nearest page, and stepping back from page 0 does not wrap round.
  pager->scrollToPage(3, true);
  pager->scrollToPage(-1, true);
  pager->previousPage();
  advanceSeconds(1);
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(pages->told.empty());
  // An empty list leaves the existing pages as they are; it does not clear them.
  pager->addViewControllers({});
  EXPECT_EQ(pager->viewControllers().size(), 3u);

  // Moves to the last page and drops the records of that move, so that what follows shows only the
  // effect of stepping past the end.
  pager->scrollToPage(2, false);
  take();
  pages->told.clear();
  pager->nextPage();
  advanceSeconds(1);
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(pages->told.empty());

  pager->previousPage();
  advanceSeconds(1);
  EXPECT_EQ(take(), (Log{"c2 will-disappear", "c1 will-appear", "c2 did-disappear", "c1 did-appear"}));
  EXPECT_EQ(pages->told, (std::vector<long>{1}));
  // The page stepped to shows its screen.
  EXPECT_TRUE(children[1]->isViewLoaded());
  EXPECT_EQ(children[1]->view()->superview(), pager->scrollView().get());
}

TEST_F(PagingTest, SwipeComingToRestPicksThePageHoldingMostOfTheView) {
  pager->scrollToPage(2, true);
  advanceSeconds(1);
  take();
  pages->told.clear();
  auto& sv = *pager->scrollView();

  // The offset is set by hand and the end of the deceleration is reported directly, which gives
  // exact fractions that a simulated swipe could not. At 1.49 widths page 1 fills slightly more of
  // the view than page 2.
  sv.setContentOffset({1.49 * width(), 0});
  pager->scrollViewDidEndDecelerating(sv);
  EXPECT_EQ(take(), (Log{"c2 will-disappear", "c1 will-appear", "c2 did-disappear", "c1 did-appear"}));
  EXPECT_EQ(pager->page(), 1u);

  // An exact half goes to the higher page: 1.5 widths gives page 2.
  sv.setContentOffset({1.5 * width(), 0});
  pager->scrollViewDidEndDecelerating(sv);
  EXPECT_EQ(pager->page(), 2u);
  take();

  // Ending on the same page: no appearance calls, the delegate still told.
  sv.setContentOffset({2 * width(), 0});
  pager->scrollViewDidEndDecelerating(sv);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(pages->told, (std::vector<long>{1, 2, 2}));
}

TEST_F(PagingTest, RealSwipeLoadsTheNextPageAndReportsIt) {
  take();
  ui::EventSynthesizer::drag(*window, {300, 300}, {20, 300}, 10, 0.1);  // a flick to the left
  // The page changes when the scroll comes to rest, so the clock has to cover the whole
  // deceleration after the 280 point drag.
  advanceSeconds(2);
  EXPECT_EQ(pager->page(), 1u);
  EXPECT_EQ(take(), (Log{"c0 will-disappear", "c1 will-appear", "c0 did-disappear", "c1 did-appear"}));
  EXPECT_EQ(pages->told, (std::vector<long>{1}));
  EXPECT_EQ(children[1]->view()->superview(), pager->scrollView().get());
  EXPECT_EQ(children[1]->view()->frame(), pager->pageRect(1));
}

TEST_F(PagingTest, NewChangeDuringAScrollCompletesThePreviousOne) {
  take();
  pager->scrollToPage(2, true);
  // Long enough to start the scroll to page 2 but not to finish it.
  advanceSeconds(0.1);
  pager->scrollToPage(1, true);
  advanceSeconds(1);
  // The second change first completes the one it interrupts, so c2 gets its "did" call before its
  // "will-disappear". Each "will" is thus matched by a "did", which pages rely on to pair their
  // set-up and clean-up.
  EXPECT_EQ(take(), (Log{"c0 will-disappear", "c2 will-appear", "c0 did-disappear", "c2 did-appear",
                         "c2 will-disappear", "c1 will-appear", "c2 did-disappear", "c1 did-appear"}));
  // The delegate hears only of the page where the scrolling ended; the interrupted stop at page 2
  // is not reported.
  EXPECT_EQ(pages->told, (std::vector<long>{1}));
  EXPECT_EQ(pager->lastPage(), pager->page());
}
}  // namespace
