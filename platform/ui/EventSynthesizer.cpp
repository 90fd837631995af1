/*
 * Plays each gesture as a run of sendTouches calls: Began, then Moved steps for drags and pinches,
 * then Ended, with one id per finger kept throughout. Time between calls goes through pass(),
 * which touches only a manual clock. The view reported is the one the first Began returned;
 * results of later phases are dropped.
 */
#include "platform/ui/EventSynthesizer.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
void pass(double seconds) {
  if (seconds <= 0) return;
  if (auto clock = std::dynamic_pointer_cast<foundation::ManualClock>(foundation::Clock::currentShared())) {
    clock->advanceSeconds(seconds);
  }
}
// The first id is 1001. The counter is a plain static, so calls must stay on one thread.
int nextId() {
  static int id = 1000;
  return ++id;
}
}  // namespace

View* EventSynthesizer::tap(Window& window, Point p, int taps) {
  View* hit = nullptr;
  // A count below one still taps once. Two taps take 0.05 + 0.1 + 0.05 = 0.2 s, with no gap after
  // the last.
  for (int i = 0; i < std::max(1, taps); ++i) {
    const int id = nextId();
    View* v = window.sendTouches(TouchPhase::Began, {{id, p}});
    if (!hit) hit = v;
    pass(0.05);
    window.sendTouches(TouchPhase::Ended, {{id, p}});
    if (i + 1 < taps) pass(0.1);
  }
  return hit;
}

View* EventSynthesizer::drag(Window& window, Point from, Point to, int steps, double seconds) {
  steps = std::max(1, steps);
  const int id = nextId();
  View* hit = window.sendTouches(TouchPhase::Began, {{id, from}});
  for (int i = 1; i <= steps; ++i) {
    pass(seconds / steps);
    const double t = double(i) / steps;
    window.sendTouches(TouchPhase::Moved, {{id, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}}});
  }
  window.sendTouches(TouchPhase::Ended, {{id, to}});
  return hit;
}

View* EventSynthesizer::longPress(Window& window, Point p, double seconds) {
  const int id = nextId();
  View* hit = window.sendTouches(TouchPhase::Began, {{id, p}});
  pass(seconds);
  window.sendTouches(TouchPhase::Ended, {{id, p}});
  return hit;
}

void EventSynthesizer::pinch(Window& window, Point c, double d0, double d1, int steps, double seconds) {
  steps = std::max(1, steps);
  const int a = nextId(), b = nextId();
  window.sendTouches(TouchPhase::Began, {{a, {c.x - d0 / 2, c.y}}, {b, {c.x + d0 / 2, c.y}}});
  for (int i = 1; i <= steps; ++i) {
    pass(seconds / steps);
    // From 100 to 200 in 10 steps, step 5 gives 150, so each finger is 75 from the centre.
    const double d = d0 + (d1 - d0) * i / steps;
    window.sendTouches(TouchPhase::Moved, {{a, {c.x - d / 2, c.y}}, {b, {c.x + d / 2, c.y}}});
  }
  window.sendTouches(TouchPhase::Ended, {{a, {c.x - d1 / 2, c.y}}, {b, {c.x + d1 / 2, c.y}}});
}

}  // namespace ui
