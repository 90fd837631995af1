/*
 * Takes navigation, modal and tab-bar controllers through pushes, presentations and tab changes,
 * and compares the order in which screens hear that they appear and disappear. Screens made by the
 * fixture write their callbacks into its one log, which tests clear before an action so that the
 * comparison covers that action alone. Animated transitions finish after
 * advanceSeconds(kTransitionSeconds), so the "will" calls can be checked before that step and the
 * "did" calls after it. Tests that change the shared NavigationBar::appearance() copy it first and
 * put it back at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "tests/ui/UiTestSupport.h"

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// Logs callbacks as name.event, with "(a)" added when the change is animated, so a wrong animation
// flag fails the comparison just as a wrong order does.
class Screen_ : public ViewController {
 public:
  Screen_(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  void viewDidLoad() override { log_->push_back(name_ + ".load"); }
  void viewWillAppear(bool a) override { log_->push_back(name_ + ".willAppear" + (a ? "(a)" : "")); }
  void viewDidAppear(bool a) override { log_->push_back(name_ + ".didAppear" + (a ? "(a)" : "")); }
  void viewWillDisappear(bool a) override { log_->push_back(name_ + ".willDisappear" + (a ? "(a)" : "")); }
  void viewDidDisappear(bool a) override { log_->push_back(name_ + ".didDisappear" + (a ? "(a)" : "")); }

 private:
  std::string name_;
  // Borrowed from the fixture, so the callbacks of several screens interleave in one list.
  Log* log_;
};

// Records the selected index at the moment of the call: "from" shows that the tab has not changed
// yet when the question is asked, "at" that it has changed by the time the result is reported.
class Selection : public TabBarControllerDelegate {
 public:
  std::vector<std::string> calls;
  std::size_t refuse = 99;
  bool shouldSelectViewController(TabBarController& tab, ViewController& vc) override {
    calls.push_back("should " + vc.title() + " from " + std::to_string(tab.selectedIndex()));
    return tab.viewControllers()[refuse].get() != &vc;
  }
  void didSelectViewController(TabBarController& tab, ViewController& vc) override {
    calls.push_back("did " + vc.title() + " at " + std::to_string(tab.selectedIndex()));
  }
};

}  // namespace

class ControllerTest : public uitest::UiTest {
 protected:
  Log log;
  // The name serves as log prefix and as title, so bar titles can be checked against it. Making a
  // screen does not load its view; "load" is logged once the screen is put on show.
  std::shared_ptr<Screen_> make(const std::string& name) {
    auto s = std::make_shared<Screen_>(name, &log);
    s->setTitle(name);
    return s;
  }
};

TEST_F(ControllerTest, PushAndPopFollowThePlatformsAppearanceOrder) {
  auto a = make("A"), b = make("B"), c = make("C");
  auto nav = std::make_shared<NavigationController>(a);
  window->setRootViewController(nav);
  EXPECT_EQ(log, (Log{"A.load", "A.willAppear", "A.didAppear"}));

  log.clear();
  nav->pushViewController(b, true);
  // Before any time passes the new view is loaded and both "will" calls are out, the leaving
  // screen first. The "did" pair has to wait for the transition.
  EXPECT_EQ(log, (Log{"B.load", "A.willDisappear(a)", "B.willAppear(a)"}));
  advanceSeconds(ViewController::kTransitionSeconds);
  EXPECT_EQ(log, (Log{"B.load", "A.willDisappear(a)", "B.willAppear(a)", "A.didDisappear(a)", "B.didAppear(a)"}));
  EXPECT_EQ(b->view()->frame(), nav->contentFrame());
  // A covered screen's view leaves the hierarchy but its controller stays on the stack.
  EXPECT_EQ(a->view()->superview(), nullptr);
  EXPECT_EQ(b->navigationController(), nav.get());

  // The bar shows B's title and a back button titled after A.
  ASSERT_NE(nav->navigationBar().backButton(), nullptr);
  EXPECT_EQ(nav->navigationBar().backButton()->titleLabel().text(), "A");
  EXPECT_EQ(nav->navigationBar().titleLabel()->text(), "B");

  nav->pushViewController(c, false);
  log.clear();
  // The stack is A, B, C. The removed screens come back bottom first, so B is at index 0. B hears
  // nothing, because C was already covering it.
  auto popped = nav->popToRootViewController(false);
  ASSERT_EQ(popped.size(), 2u);
  EXPECT_EQ(popped[0], b);
  EXPECT_EQ(log, (Log{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(c->parentViewController(), nullptr);
  EXPECT_EQ(nav->popViewController(true), nullptr) << "the root stays";

  // Tapping the back button pops.
  nav->pushViewController(b, false);
  log.clear();
  // The back button needs its final frame before a point in it can be converted.
  window->layoutIfNeeded();
  // A null target view converts to window coordinates, which is what the synthesizer's tap
  // expects.
  EventSynthesizer::tap(*window, nav->navigationBar().backButton()->convertPointToView({10, 20}, nullptr));
  advanceSeconds(ViewController::kTransitionSeconds);
  EXPECT_EQ(nav->topViewController(), a.get());
  EXPECT_EQ(log.back(), "A.didAppear(a)");
}

TEST_F(ControllerTest, PresentDismissNestedAndPresentFromADismissCompletion) {
  auto root = make("Root"), m1 = make("M1"), m2 = make("M2"), m3 = make("M3");
  window->setRootViewController(root);
  log.clear();
  int presented = 0;
  root->presentViewController(m1, true, [&] { ++presented; });
  // The presenter is told first, as with a push.
  EXPECT_EQ(log, (Log{"M1.load", "Root.willDisappear(a)", "M1.willAppear(a)"}));
  EXPECT_EQ(presented, 0);
  advanceSeconds(ViewController::kTransitionSeconds);
  EXPECT_EQ(presented, 1);
  // The order of the last calls differs from a push: here the covered presenter comes last, while
  // a push ends with the new screen's didAppear.
  EXPECT_EQ(log.back(), "Root.didDisappear(a)");
  EXPECT_EQ(root->presentedViewController(), m1.get());
  EXPECT_EQ(m1->presentingViewController(), root.get());
  EXPECT_EQ(m1->view()->frame(), window->bounds());

  // A second present from the same presenter is refused; nesting goes through M1.
  root->presentViewController(m2, false);
  // The refusal leaves both sides untouched: M1 stays presented and M2 gets no presenter.
  EXPECT_EQ(root->presentedViewController(), m1.get());
  EXPECT_EQ(m2->presentingViewController(), nullptr);
  m1->presentViewController(m2, false);
  EXPECT_EQ(m1->presentedViewController(), m2.get());

  // Dismissing from the root takes both away; only the top one and the root are told.
  log.clear();
  bool reopened = false;
  root->dismissViewController(true, [&] {
    // This works only if Root's presented controller is cleared before the completion runs;
    // otherwise the call would be refused like the second present above.
    root->presentViewController(m3, false, [&] { reopened = true; });
  });
  // M1 lies between the two and was already covered by M2, so it gets no callbacks although it
  // goes away too.
  EXPECT_EQ(log, (Log{"M2.willDisappear(a)", "Root.willAppear(a)"}));
  advanceSeconds(ViewController::kTransitionSeconds);
  // The inner present is not animated, so its completion runs within the same time step as the
  // dismissal's.
  EXPECT_TRUE(reopened);
  EXPECT_EQ(root->presentedViewController(), m3.get());
  EXPECT_EQ(m1->presentedViewController(), nullptr);
  EXPECT_EQ(m2->view()->superview(), nullptr);

  // Dismissing with nothing presented still answers.
  bool answered = false;
  m3->dismissViewController(false);
  root->dismissViewController(false, [&] { answered = true; });
  // No time is advanced here, so an unanimated dismissal must call back before it returns.
  EXPECT_TRUE(answered);

  // Replacing the root takes the old screens away (the covered root already disappeared).
  root->presentViewController(m1, false);
  log.clear();
  auto next = make("Next");
  window->setRootViewController(next);
  EXPECT_EQ(m1->view()->superview(), nullptr);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  // The old screen finishes disappearing before the new root is even loaded, so two roots are not
  // on show together.
  EXPECT_EQ(log, (Log{"M1.willDisappear", "M1.didDisappear", "Next.load", "Next.willAppear", "Next.didAppear"}));
}

TEST_F(ControllerTest, TabSelectionHooksAndBottomBar) {
  auto watch = make("Watch"), mid = make("Mid"), me = make("Me");
  auto nav = std::make_shared<NavigationController>(watch);
  auto tab = std::make_shared<TabBarController>();
  auto delegate = std::make_shared<Selection>();
  delegate->refuse = 1;
  tab->setDelegate(delegate);
  tab->setViewControllers({nav, mid, me});
  tab->tabBar().setTranslucent(false);
  window->setRootViewController(tab);
  window->layoutIfNeeded();
  EXPECT_EQ(tab->selectedIndex(), 0u);
  // The bar is 49 points high, which leaves 667 - 49 = 618.
  EXPECT_EQ(watch->view()->frame(), (Rect{0, 0, 375, 667 - 49})) << "an opaque bar shortens the screen";

  // Taps on the items ask the delegate; the refused middle tab stays unselected.
  const auto& buttons = tab->tabBar().itemButtons();
  ASSERT_EQ(buttons.size(), 3u);
  EventSynthesizer::tap(*window, buttons[1]->convertPointToView({10, 10}, nullptr));
  EventSynthesizer::tap(*window, buttons[2]->convertPointToView({10, 10}, nullptr));
  // A tap on the tab that is already selected still asks the delegate and reports the selection,
  // hence the last two entries below.
  EventSynthesizer::tap(*window, buttons[2]->convertPointToView({10, 10}, nullptr));
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should Mid from 0", "should Me from 0", "did Me at 2",
                                                        "should Me from 2", "did Me at 2"}));
  EXPECT_EQ(tab->selectedIndex(), 2u);
  EXPECT_TRUE(me->isAppeared());
  EXPECT_FALSE(nav->isAppeared());

  // A view over the middle item takes its touches.
  auto cover = std::make_shared<View>(buttons[1]->frame());
  // Added last, so it lies in front of the item button and the hit test meets it first.
  tab->tabBar().addSubview(cover);
  EXPECT_EQ(window->hitTest(buttons[1]->convertPointToView({10, 10}, nullptr)), cover.get());

  // Selecting by code asks nobody; a pushed screen may hide the bar.
  delegate->calls.clear();
  // Also brings the navigation controller back on show, which the push below needs in order to
  // affect the bar.
  tab->setSelectedIndex(0);
  EXPECT_TRUE(delegate->calls.empty());
  auto detail = make("Detail");
  // Set before the push, because the push decides whether the bar stays.
  detail->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(detail, false);
  EXPECT_TRUE(tab->tabBar().isHidden());
  nav->popViewController(false);
  EXPECT_FALSE(tab->tabBar().isHidden());
}

// A screen pushed without the tab bar is as tall as the screen when it hears "will appear"
// (where a paging screen places its first page), and the screen popped back to is as tall as
// the space above the returning bar; animated or not.
TEST_F(ControllerTest, APushedScreenIsSizedForTheTabBarItLeavesBeforeItAppears) {
  // Keeps the frame as it was during viewWillAppear. Checking the view afterwards would not be
  // enough, since a later layout pass could have corrected a wrong size by then.
  struct Sized : ViewController {
    Rect atWillAppear;
    void viewWillAppear(bool) override { atWillAppear = view()->frame(); }
  };
  for (const bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "animated" : "not animated");
    auto root = std::make_shared<Sized>();
    auto nav = std::make_shared<NavigationController>(root);
    auto tab = std::make_shared<TabBarController>();
    tab->setViewControllers({nav});
    tab->tabBar().setTranslucent(false);
    // With both bars opaque the content starts below one and ends above the other, so a wrong size
    // shows at either edge.
    nav->navigationBar().setTranslucent(false);
    window->setRootViewController(tab);
    window->layoutIfNeeded();
    const double barBottom = nav->navigationBar().frame().maxY();
    const Rect aboveTheTabBar{0, barBottom, 375, 667 - 49 - barBottom};
    EXPECT_EQ(root->view()->frame(), aboveTheTabBar);

    auto detail = std::make_shared<Sized>();
    detail->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(detail, animated);
    // Same top edge, but 49 points taller than the root screen, already at the time of the
    // callback.
    EXPECT_EQ(detail->atWillAppear, (Rect{0, barBottom, 375, 667 - barBottom}));
    advanceSeconds(ViewController::kTransitionSeconds);
    window->layoutIfNeeded();
    // Measured in window coordinates, so an offset in any parent view would show up as well.
    EXPECT_EQ(detail->view()->convertRectToView(detail->view()->bounds(), nullptr).maxY(), 667);

    nav->popViewController(animated);
    // Overwritten by the pop: the root must already be sized for the returning bar, even while an
    // animated pop is still under way.
    EXPECT_EQ(root->atWillAppear, aboveTheTabBar);
    advanceSeconds(ViewController::kTransitionSeconds);
    window->layoutIfNeeded();
    EXPECT_EQ(root->view()->frame(), aboveTheTabBar);
    EXPECT_FALSE(tab->tabBar().isHidden());
  }
}

TEST_F(ControllerTest, NavigationItemsAndAppearance) {
  // A copy, not a reference, so the changes below do not reach it.
  auto saved = NavigationBar::appearance();
  NavigationBar::appearance().backButtonTitlePositionAdjustment = {0, -2000};  // hide back titles
  NavigationBar::appearance().backIndicatorImage = Image::withColor(Color::blackColor(), {12, 20});
  auto a = make("A"), b = make("B");
  auto nav = std::make_shared<NavigationController>(a);
  window->setRootViewController(nav);
  nav->pushViewController(b, false);
  int closes = 0;
  auto custom = std::make_shared<Button>(Rect{0, 0, 40, 30});
  b->navigationItem().setRightBarButtonItems(
      {BarButtonItem::fixedSpace(-10), BarButtonItem::withTitle("Close", BarButtonItemStyle::Done, [&](BarButtonItem&) {
         ++closes;
       }),
       BarButtonItem::withCustomView(custom)});
  window->layoutIfNeeded();
  auto& bar = nav->navigationBar();
  ASSERT_NE(bar.backButton(), nullptr);
  // A title pushed 2000 points away counts as hidden: its text is empty, while the button and its
  // indicator image remain.
  EXPECT_TRUE(bar.backButton()->titleLabel().text().empty());
  EXPECT_NE(bar.backButton()->currentImage(), nullptr);
  ASSERT_EQ(bar.rightViews().size(), 2u);
  // The usual margin of 8 less the spacer's -10 puts the right edge at 377, two points past the
  // 375-point screen.
  EXPECT_NEAR(bar.rightViews()[0]->frame().maxX(), 375 - 8 + 10, 1e-6) << "the negative spacer pulls it out";
  EventSynthesizer::tap(*window, bar.rightViews()[0]->convertPointToView({5, 5}, nullptr));
  EXPECT_EQ(closes, 1);
  b->navigationItem().setHidesBackButton(true);
  // Checked without a layout pass, so the bar has to follow the item's change by itself.
  EXPECT_EQ(bar.backButton(), nullptr);
  NavigationBar::appearance() = saved;
}

// A black bar defaults to a white title and asks for light status-bar content, whatever its
// top screen prefers; a title colour set explicitly still wins.
TEST_F(ControllerTest, BlackBarStyleLightensTheTitleAndTheStatusBar) {
  auto saved = NavigationBar::appearance();
  auto nav = std::make_shared<NavigationController>(make("A"));
  window->setRootViewController(nav);
  window->layoutIfNeeded();
  EXPECT_EQ(nav->preferredStatusBarStyle(), StatusBarStyle::Default);
  // Reads the colour at the first character, so the screen needs a title that is not empty; make()
  // gives it one.
  auto titleColour = [](NavigationController& n) {
    return n.navigationBar().titleLabel()->attributedText().attributesAt(0).foregroundColor;
  };
  EXPECT_EQ(titleColour(*nav), Color::blackColor());

  NavigationBar::appearance().barStyle = BarStyle::Black;
  NavigationBar::appearance().backIndicatorTransitionMaskImage = Image::withColor(Color::blackColor(), {12, 20});
  // A new controller is built after each change to the shared appearance, so its bar starts out
  // with the new values.
  auto black = std::make_shared<NavigationController>(make("B"));
  window->setRootViewController(black);
  window->layoutIfNeeded();
  EXPECT_EQ(black->preferredStatusBarStyle(), StatusBarStyle::LightContent);
  EXPECT_EQ(titleColour(*black), Color::whiteColor());
  EXPECT_TRUE(black->navigationBar().style().backIndicatorTransitionMaskImage);
  // The bar is still black here; hiding it is what returns the status bar to the default.
  black->setNavigationBarHidden(true, false);
  EXPECT_EQ(black->preferredStatusBarStyle(), StatusBarStyle::Default) << "a hidden bar has no say";

  // The black style set above is still in force, so red here shows that an explicit colour beats
  // the white default.
  NavigationBar::appearance().titleTextAttributes.foregroundColor = Color::rgb255(255, 0, 0);
  auto tinted = std::make_shared<NavigationController>(make("C"));
  window->setRootViewController(tinted);
  window->layoutIfNeeded();
  EXPECT_EQ(titleColour(*tinted), Color::rgb255(255, 0, 0));
  NavigationBar::appearance() = saved;
}
