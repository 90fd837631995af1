/*
 * Compares where and when a stroke began with where and when the last finger lifted, then ends or
 * fails the gesture in one step.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include <cmath>

namespace ui {

void SwipeGestureRecognizer::touchesBegan(const TouchSet& t) {
  const bool first = numberOfTouches() == 0;
  GestureRecognizer::touchesBegan(t);
  if (first) {
    start_ = locationInView(nullptr);
    startTime_ = now();
  }
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& t) {
  // Taken before the base class handles the lift, which changes the set of touches.
  const Point end = locationInView(nullptr);
  GestureRecognizer::touchesEnded(t);
  if (numberOfTouches() > 0 || state() != GestureState::Possible) return;
  const double dx = end.x - start_.x, dy = end.y - start_.y;
  SwipeDirection d = 0;
  // The main axis must be at least twice the other: (60, 30) is Right, (60, 40) fails.
  if (std::fabs(dx) >= std::fabs(dy) * 2 && std::fabs(dx) >= kMinimumDistance) {
    d = dx > 0 ? SwipeDirections::Right : SwipeDirections::Left;
  } else if (std::fabs(dy) >= std::fabs(dx) * 2 && std::fabs(dy) >= kMinimumDistance) {
    d = dy > 0 ? SwipeDirections::Down : SwipeDirections::Up;
  }
  const bool quick = now() - startTime_ <= kMaximumDuration;
  setState((d & direction_) && quick ? GestureState::Ended : GestureState::Failed);
}

}  // namespace ui
