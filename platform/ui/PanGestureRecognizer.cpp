/*
 * Turns touches into a pan: the first touch fixes a start point, moves update the velocity and,
 * past the hysteresis, take the state from Possible to Began and then Changed, and lifting the
 * last finger ends or fails it. Points are kept in window space and converted only when a caller
 * asks for a view's coordinates. The tracking_ flag pairs one pushMode on the main run loop with
 * one popMode, however the pan finishes.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {

PanGestureRecognizer::~PanGestureRecognizer() { leaveTracking(); }

namespace {
// Window-space vector to a view's coordinates (rotation and scale only).
Point vectorInView(Point v, const View* view) {
  if (!view) return v;
  // Converting the origin too and subtracting it cancels the view's position, which must not count
  // in a distance or a velocity.
  const Point a = view->convertPointFromView({0, 0}, nullptr);
  const Point b = view->convertPointFromView(v, nullptr);
  return {b.x - a.x, b.y - a.y};
}
Point vectorFromView(Point v, const View* view) {
  if (!view) return v;
  const Point a = view->convertPointToView({0, 0}, nullptr);
  const Point b = view->convertPointToView(v, nullptr);
  return {b.x - a.x, b.y - a.y};
}
}  // namespace

Point PanGestureRecognizer::translationInView(const View* view) const {
  const Point now = locationInView(nullptr);
  return vectorInView({now.x - start_.x + offset_.x, now.y - start_.y + offset_.y}, view);
}

void PanGestureRecognizer::setTranslation(Point t, const View* view) {
  const Point want = vectorFromView(t, view);
  const Point now = locationInView(nullptr);
  // Stores only the difference from the real movement, so later moves add to t. With start x 100
  // and the finger at 130, setting 0 gives an offset of -30; at 135 the translation then reads 5.
  offset_ = {want.x - (now.x - start_.x), want.y - (now.y - start_.y)};
}

Point PanGestureRecognizer::velocityInView(const View* view) const { return vectorInView(velocity_, view); }

void PanGestureRecognizer::touchesBegan(const TouchSet& t) {
  const bool first = touches().empty();
  GestureRecognizer::touchesBegan(t);
  if (first) {
    start_ = locationInView(nullptr);
    offset_ = {};
    lastPoint_ = start_;
    lastTime_ = now();
    velocity_ = {};
  }
  if (int(numberOfTouches()) > maxTouches_ && state() == GestureState::Possible) setState(GestureState::Failed);
}

void PanGestureRecognizer::touchesMoved(const TouchSet& t) {
  GestureRecognizer::touchesMoved(t);
  const Point p = locationInView(nullptr);
  const double time = now();
  // Two moves with the same time keep the previous velocity instead of dividing by zero.
  if (time > lastTime_) {
    velocity_ = {(p.x - lastPoint_.x) / (time - lastTime_), (p.y - lastPoint_.y) / (time - lastTime_)};
  }
  lastPoint_ = p;
  lastTime_ = time;
  if (state() == GestureState::Possible) {
    if (int(numberOfTouches()) < minTouches_) return;
    if (std::hypot(p.x - start_.x, p.y - start_.y) < kHysteresis) return;
    // Enter Tracking before the Began actions run, so they already see it.
    if (pushesTrackingMode_ && !tracking_) {
      foundation::RunLoop::main().pushMode(foundation::RunLoopMode::Tracking);
      tracking_ = true;
    }
    setState(GestureState::Began);
    // An action run by the Began transition may have moved the state on, so the mode must not stay
    // pushed.
    if (state() != GestureState::Began && state() != GestureState::Changed) leaveTracking();
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& t) {
  GestureRecognizer::touchesEnded(t);
  if (!touches().empty()) return;
  if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Ended);
  } else if (state() == GestureState::Possible) {
    setState(GestureState::Failed);
  }
  leaveTracking();
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& t) {
  GestureRecognizer::touchesCancelled(t);
  leaveTracking();
}

void PanGestureRecognizer::leaveTracking() {
  if (!tracking_) return;
  // Cleared before the pop, so the several paths that end here pop once per push.
  tracking_ = false;
  foundation::RunLoop::main().popMode();
}

void PanGestureRecognizer::reset() {
  GestureRecognizer::reset();
  leaveTracking();
}

}  // namespace ui
