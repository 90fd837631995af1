// Base screens: page events named by the concrete class, portrait only, the back button and
// its enlarged touch area, the negative spacer, the notification registration tests and the
// navigation bar's place while the status bar is hidden.
#include <gtest/gtest.h>

#include "app/ui/KWLBaseNavigationController.h"
#include "app/ui/KWLBaseViewController.h"
#include "app/ui/KWLEnlargeButton.h"
#include "app/ui/UIApplication+KWLAdditions.h"
#include "app/ui/UIBarButtonItem+KWLAdditions.h"
#include "app/ui/UINavigationBar+FixFrameAfterHideStatusBar.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "tests/app/AppUiTestSupport.h"

// Page events carry the name of the concrete class, so the expected page strings below are this
// class's name and change with it.
class KWLSampleListViewController : public KWLBaseViewController {};

namespace {
class BaseScreenTest : public kwltest::AppUiTest {};

TEST_F(BaseScreenTest, PushAndPopReportOnePageNamedByTheSubclass) {
  auto nav = std::make_shared<KWLBaseNavigationController>(std::make_shared<ui::ViewController>());
  window->setRootViewController(nav);
  // Drops whatever was recorded while the root controller was installed, so the exact list of
  // names below covers only the push and the pop.
  analytics->calls.clear();

  auto screen = std::make_shared<KWLSampleListViewController>();
  nav->pushViewController(screen, true);
  // The push is animated, so time moves on before the pop starts; the pop gets the same second
  // before the events are read.
  advanceSeconds(1);
  nav->popViewController(true);
  advanceSeconds(1);

  EXPECT_EQ(analytics->calls.names(), (std::vector<std::string>{"page_begin", "page_end"}));
  EXPECT_EQ(analytics->calls.last("page_begin")["page"], "KWLSampleListViewController");
  EXPECT_EQ(analytics->calls.last("page_end")["page"], "KWLSampleListViewController");

  // Shown twice, two pages.
  nav->pushViewController(screen, false);
  // Without animation the events are expected at once, with no time advance. The counts run on
  // from the clear above: one pair from the animated round plus one from this round makes 2 of
  // each.
  nav->popViewController(false);
  EXPECT_EQ(analytics->calls.count("page_begin"), 2u);
  EXPECT_EQ(analytics->calls.count("page_end"), 2u);
}

TEST_F(BaseScreenTest, BasesStayInPortrait) {
  KWLBaseViewController screen;
  KWLBaseNavigationController nav;
  EXPECT_EQ(screen.supportedInterfaceOrientations(), ui::InterfaceOrientations::Portrait);
  EXPECT_EQ(nav.supportedInterfaceOrientations(), ui::InterfaceOrientations::Portrait);
  EXPECT_FALSE(screen.shouldAutorotate());
  EXPECT_FALSE(nav.shouldAutorotate());
  // The per-orientation question is answered no even for Portrait, so a base that accepted just
  // its own orientation would fail here.
  for (auto o : {ui::InterfaceOrientation::LandscapeLeft, ui::InterfaceOrientation::Portrait}) {
    EXPECT_FALSE(screen.shouldAutorotateToInterfaceOrientation(o));
    EXPECT_FALSE(nav.shouldAutorotateToInterfaceOrientation(o));
  }
}

TEST_F(BaseScreenTest, BackButtonCallsTheActionWithItsItemOrNullOnceTheItemIsGone) {
  auto screen = std::make_shared<KWLSampleListViewController>();
  // Raw pointers on purpose: a vector of shared pointers would keep the item alive, and the null
  // case at the end could not arise.
  std::vector<ui::BarButtonItem*> received;
  kwl_addBackButtonWithAction(*screen, [&](std::shared_ptr<ui::BarButtonItem> item) { received.push_back(item.get()); });
  auto item = screen->navigationItem().leftBarButtonItem();
  ASSERT_TRUE(item);
  // Holding the button on its own lets it outlive the item whose custom view it is.
  auto button = std::dynamic_pointer_cast<KWLEnlargeButton>(item->customView());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->frame(), (ui::Rect{0, 0, 22, 22}));
  EXPECT_EQ(button->imageForState(ui::ControlStates::Normal)->name(), "icon_nav_back");

  button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], item.get());

  // A second call replaces the item; the first button's item is released.
  kwl_addBackButtonWithAction(*screen, [](auto) {});
  // The old item is still held by `item`, so its address can't have been reused and the comparison
  // is reliable.
  EXPECT_NE(screen->navigationItem().leftBarButtonItem(), item);
  // Drops the test's own reference to the first item. The first button still runs the first
  // action, which now gets null; this holds only while the button and its action do not own the
  // item.
  item.reset();
  button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1], nullptr);
}

TEST_F(BaseScreenTest, EnlargedTouchAreaOnlyForButtonsSmallInBothDirections) {
  // Points are in the button's own coordinates, so the origin 100, 100 plays no part. With a 22
  // point side, 32.9 lies 10.9 points past the far edge and still hits, while 11.5 points past the
  // near edge misses.
  KWLEnlargeButton small(ui::Rect{100, 100, 22, 22});
  EXPECT_TRUE(small.pointInside({-10, 11}));   // 10 points left of its edge
  EXPECT_TRUE(small.pointInside({32.9, 32.9}));
  EXPECT_FALSE(small.pointInside({-11.5, 11}));
  // The height of 30 is small but the width of 60 is not, and that is enough to keep the plain
  // bounds: 5 points above the top edge misses.
  KWLEnlargeButton wide(ui::Rect{0, 0, 60, 30});
  EXPECT_FALSE(wide.pointInside({30, -5}));
  EXPECT_TRUE(wide.pointInside({30, 5}));
}

TEST_F(BaseScreenTest, NegativeSpacerUsesMinusTheAbsoluteWidth) {
  EXPECT_EQ(kwl_negativeSpacerWithWidth(10)->width(), -10);
  // The sign of the argument doesn't matter: 10 and -10 both give -10, so callers may pass either.
  EXPECT_EQ(kwl_negativeSpacerWithWidth(-10)->width(), -10);
  EXPECT_EQ(kwl_negativeSpacerWithWidth(0)->width(), 0);
  EXPECT_EQ(kwl_negativeSpacerWithWidth(10)->systemItem(), ui::BarButtonSystemItem::FixedSpace);
}

TEST_F(BaseScreenTest, RegistrationTestsBySystemVersion) {
  struct Row {
    const char* version;
    bool registered;
    unsigned types;
    bool isRegistered, denied;
  };
  // Up to 8.0 the enabled types decide and the registered flag is ignored, which is why the flag
  // and the answer are opposite in the first two rows. From 8.0.1 on the flag decides, and the
  // types only tell whether the user has denied.
  const Row rows[] = {
      {"8.0", true, 0, false, false},   // 8.0 itself reads the enabled types
      {"8.0", false, 7, true, false},
      {"8.0.1", true, 0, true, true},   // registered with every type off: denied
      {"9.3", true, 7, true, false},
      {"9.3", false, 0, false, false},
  };
  auto& app = ui::Application::shared();
  for (const auto& r : rows) {
    ui::Device::current().setSystemVersion(r.version);
    app.setRegisteredForRemoteNotifications(r.registered);
    app.setEnabledRemoteNotificationTypes(r.types);
    EXPECT_EQ(kwl_isRegisteredRemoteNotifications(), r.isRegistered) << r.version << " " << r.registered;
    EXPECT_EQ(kwl_hasRegisteredRemoteNotificationsWithUserDenied(), r.denied) << r.version << " " << r.registered;
  }
  // The application object is shared, so the test compares the counter with its earlier value and
  // not with a fixed number.
  const int before = app.remoteNotificationRegistrationRequests();
  kwl_registerRemoteNotifications();
  EXPECT_EQ(app.remoteNotificationRegistrationRequests(), before + 1);
}

TEST_F(BaseScreenTest, NavigationBarKeepsBelowAHiddenStatusBar) {
  ui::NavigationBar bar;
  bar.setFrame({0, 0, 375, 44});
  kwl_hook_layoutSubviews(bar);  // status bar visible: unchanged
  EXPECT_EQ(bar.frame(), (ui::Rect{0, 0, 375, 44}));

  ui::Application::shared().setStatusBarHidden(true);
  // Only the origin moves, from 0 to 20; the bar keeps its width and its height of 44.
  kwl_hook_layoutSubviews(bar);
  EXPECT_EQ(bar.frame(), (ui::Rect{0, 20, 375, 44}));
  // The status bar is still hidden here, so it is the position alone that keeps this bar where it
  // is.
  bar.setFrame({0, 64, 375, 44});  // not at y = 0: unchanged
  kwl_hook_layoutSubviews(bar);
  EXPECT_EQ(bar.frame().y(), 64);
}

TEST_F(BaseScreenTest, TransitionViewComesFromTheContextWhenItOffersViews) {
  // A hand-made context whose `offers` flag switches between a context that can hand out views and
  // one that can't. The two views are distinct objects, so a mix-up of from and to shows in the
  // comparisons.
  struct Context : KWLTransitionContext {
    ui::ViewController *from = nullptr, *to = nullptr;
    bool offers = false;
    std::shared_ptr<ui::View> fromView = std::make_shared<ui::View>(), toView = std::make_shared<ui::View>();
    ui::ViewController* fromViewController() const override { return from; }
    ui::ViewController* toViewController() const override { return to; }
    bool answersViewForKey() const override { return offers; }
    std::shared_ptr<ui::View> viewForKey(bool f) const override { return f ? fromView : toView; }
  };
  ui::ViewController a, b;
  Context c;
  c.from = &a, c.to = &b;
  // Without views from the context the controller's own view is the answer.
  EXPECT_EQ(kwl_viewForTransitionContext(a, c), a.view());
  c.offers = true;
  // The controller's role picks the view: `a` is the context's from controller and gets fromView,
  // `b` is its to controller and gets toView.
  EXPECT_EQ(kwl_viewForTransitionContext(a, c), c.fromView);
  EXPECT_EQ(kwl_viewForTransitionContext(b, c), c.toView);
}
}  // namespace

#include "app/ui/KWLBaseTableViewController.h"

namespace {
TEST_F(BaseScreenTest, TableBaseIsATableScreenWithoutPageEvents) {
  auto screen = std::make_shared<KWLBaseTableViewController>(ui::TableViewStyle::Grouped);
  ASSERT_TRUE(screen->tableView());
  EXPECT_EQ(screen->tableView()->style(), ui::TableViewStyle::Grouped);
  // Installing the screen as root and then removing it takes it through appearing and
  // disappearing. The recorder isn't cleared first, so the fixture's own setup must leave it empty
  // too.
  window->setRootViewController(screen);
  window->setRootViewController(nullptr);
  EXPECT_TRUE(analytics->calls.names().empty());
}
}  // namespace
