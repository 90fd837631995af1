/*
 * Slides the navigation and tab bars away and back as a list scrolls. scrolled shifts both by the
 * change in offset since its last call, and stoppedScrolling animates them fully out or fully in.
 * The animations also fit the list's insets to the navigation bar, while park resets both bars at
 * once.
 */
#include "discovery/feeds/KWLFeedBars.h"

#include <algorithm>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"

namespace {

constexpr double kTop = -64;
constexpr double kNavShownY = 20;
constexpr double kTabHeight = 49;

double screenHeight() { return ui::Screen::main().bounds().height(); }

void setY(ui::View& view, double y) {
  ui::Rect frame = view.frame();
  frame.origin.y = y;
  view.setFrame(frame);
}

}  // namespace

void KWLFeedBars::scrolled(ui::ScrollView& list) {
  auto* nav = screen_.navigationController();
  auto* tabs = screen_.tabBarController();
  const double y = list.contentOffset().y;
  const double delta = y - previousScrollViewYOffset_;
  // Stored before the early return, so a bar that turns up later doesn't jump by everything
  // scrolled meanwhile.
  previousScrollViewYOffset_ = y;
  if (!nav || !tabs) return;
  ui::View& navBar = nav->navigationBar();
  ui::View& tabBar = tabs->tabBar();
  const double h = screenHeight();
  const double navHidden = -(navBar.frame().height() + 1);
  // -64 matches the top inset of 20 + 44 that show gives the list.
  if (y <= kTop) {
    setY(navBar, kNavShownY);
    setY(tabBar, h - kTabHeight);
  } else if (y + list.frame().height() >= list.contentSize().height + list.contentInset().bottom) {
    // Past the end the bars stay hidden, so the bounce back isn't taken for scrolling up.
    setY(navBar, navHidden);
    setY(tabBar, h + 1);
  } else {
    // Scrolling on by 10 moves each bar 10 pt outwards, within its limits: a navigation bar 44
    // high stays between 20 and -45.
    setY(navBar, std::min(kNavShownY, std::max(navBar.frame().y() - delta, navHidden)));
    setY(tabBar, std::max(h - kTabHeight, std::min(tabBar.frame().y() + delta, h + 1)));
  }
}

void KWLFeedBars::stoppedScrolling(ui::ScrollView& list) {
  auto* nav = screen_.navigationController();
  if (!nav) return;
  ui::View& navBar = nav->navigationBar();
  // For such a bar -10 is close to halfway; beyond it both bars leave, otherwise both return.
  if (navBar.frame().y() < -10) {
    animateNavBarTo(-(navBar.frame().height() + 1), &list);
    animateTabBarTo(screenHeight() + 1);
  } else {
    show(&list);
  }
}

void KWLFeedBars::show(ui::ScrollView* list) {
  animateNavBarTo(kNavShownY, list);
  animateTabBarTo(screenHeight() - kTabHeight);
}

void KWLFeedBars::animateNavBarTo(double y, ui::ScrollView* list) {
  auto* nav = screen_.navigationController();
  if (!nav) return;
  std::weak_ptr<ui::View> bar = nav->navigationBar().weakAs<ui::View>();
  std::weak_ptr<ui::ScrollView> weakList = list ? list->weakAs<ui::ScrollView>() : std::weak_ptr<ui::ScrollView>();
  ui::View::animate(0.2, [bar, y, weakList] {
    if (auto b = bar.lock()) setY(*b, y);
    // Shown, the top inset is 20 + 44 = 64; with a 44 pt bar hidden it is -45 + 44 = -1, so the
    // list reaches the screen's top.
    if (auto l = weakList.lock()) l->setContentInset({y + 44, 0, kTabHeight, 0});
  });
}

void KWLFeedBars::animateTabBarTo(double y) {
  auto* tabs = screen_.tabBarController();
  if (!tabs) return;
  std::weak_ptr<ui::View> bar = tabs->tabBar().weakAs<ui::View>();
  ui::View::animate(0.2, [bar, y] {
    if (auto b = bar.lock()) setY(*b, y);
  });
}

void KWLFeedBars::park() {
  auto* nav = screen_.navigationController();
  if (nav) setY(nav->navigationBar(), kNavShownY);
  auto* tabs = screen_.tabBarController();
  const ui::Rect screen = ui::Screen::main().bounds();
  // The longer side is the portrait height, whatever the current orientation: 375 x 667 puts the
  // tab bar at 618.
  if (tabs) setY(tabs->tabBar(), std::max(screen.width(), screen.height()) - kTabHeight);
}
