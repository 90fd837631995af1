/*
 * Turns the distance between the first two touches into a scale and a velocity. The second finger
 * to land fixes the starting distance, each move multiplies the base scale by the ratio of
 * distances, and reset clears both for the next gesture.
 */
#include "platform/ui/PinchGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Touch.h"

namespace ui {

double PinchGestureRecognizer::distance() const {
  if (touches().size() < 2) return 0;
  const Point a = touches()[0]->locationInWindow(), b = touches()[1]->locationInWindow();
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Rebases on the current distance so that later moves continue from s: with the fingers 100 apart,
// setScale(1) and a move to 150 give 1.5. With no distance to measure, only the reported value
// changes.
void PinchGestureRecognizer::setScale(double s) {
  const double d = distance();
  scale_ = s;
  if (d > 0) {
    startDistance_ = d;
    scaleBase_ = s;
  }
}

void PinchGestureRecognizer::touchesBegan(const TouchSet& t) {
  GestureRecognizer::touchesBegan(t);
  if (numberOfTouches() == 2 && state() == GestureState::Possible) {
    startDistance_ = distance();
    scaleBase_ = 1;
    scale_ = 1;
    lastTime_ = now();
  }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet& t) {
  GestureRecognizer::touchesMoved(t);
  if (numberOfTouches() < 2 || startDistance_ <= 0) return;
  const double s = scaleBase_ * distance() / startDistance_;
  const double time = now();
  // Two moves at the same time keep the last velocity rather than divide by zero.
  if (time > lastTime_) velocity_ = (s - scale_) / (time - lastTime_);
  lastTime_ = time;
  scale_ = s;
  if (state() == GestureState::Possible) {
    // Starting 100 apart, the distance must change by more than 2 to begin.
    if (std::fabs(s - 1) > 0.02) setState(GestureState::Began);
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& t) {
  GestureRecognizer::touchesEnded(t);
  if (numberOfTouches() >= 2) return;
  if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
  else if (state() == GestureState::Possible && numberOfTouches() == 0) setState(GestureState::Failed);
}

void PinchGestureRecognizer::reset() {
  GestureRecognizer::reset();
  scale_ = 1;
  scaleBase_ = 1;
  startDistance_ = 0;
  velocity_ = 0;
}

}  // namespace ui
