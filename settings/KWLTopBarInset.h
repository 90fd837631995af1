#pragma once
// The height a screen's scroll view must keep clear at its top: the navigation bar's bottom
// edge when the screen sits in a navigation controller whose translucent bar is shown
// (the screen's view then runs under the bar), else 0. Main queue only.
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"

inline double KWLTopBarInset(const ui::ViewController& screen) {
  auto* nav = screen.navigationController();
  if (!nav || nav->isNavigationBarHidden() || !nav->navigationBar().isTranslucent()) return 0;
  return nav->navigationBar().frame().maxY();
}

// Keeps `scroll`'s top inset at the bar's height plus `extra`; a scroll view resting at its
// old top moves to the new one.
inline void KWLApplyTopBarInset(const ui::ViewController& screen, ui::ScrollView& scroll, double extra = 0) {
  const double top = KWLTopBarInset(screen) + extra;
  auto inset = scroll.contentInset();
  if (inset.top == top) return;
  const bool atTop = scroll.contentOffset().y <= -inset.top;
  inset.top = top;
  scroll.setContentInset(inset);
  if (atTop) scroll.setContentOffset({scroll.contentOffset().x, -top});
}
