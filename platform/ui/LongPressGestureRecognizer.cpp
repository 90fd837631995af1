#include "platform/ui/LongPressGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/Timer.h"

namespace ui {

LongPressGestureRecognizer::~LongPressGestureRecognizer() {
  if (timer_) timer_->invalidate();
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet& t) {
  const bool first = touches().empty();
  GestureRecognizer::touchesBegan(t);
  if (!first || state() != GestureState::Possible) return;
  start_ = locationInView(nullptr);
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = foundation::Timer::scheduledSeconds(
      minimumPressDuration_, false,
      [weak](foundation::Timer&) {
        auto self = weak.lock();
        if (self && self->state() == GestureState::Possible && self->numberOfTouches() > 0) {
          static_cast<LongPressGestureRecognizer&>(*self).setState(GestureState::Began);
        }
      },
      foundation::RunLoopMode::Common);
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& t) {
  GestureRecognizer::touchesMoved(t);
  const Point p = locationInView(nullptr);
  if (state() == GestureState::Possible) {
    if (std::hypot(p.x - start_.x, p.y - start_.y) > allowableMovement_) {
      if (timer_) timer_->invalidate();
      setState(GestureState::Failed);
    }
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& t) {
  GestureRecognizer::touchesEnded(t);
  if (!touches().empty()) return;
  if (timer_) timer_->invalidate();
  if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
  else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void LongPressGestureRecognizer::reset() {
  GestureRecognizer::reset();
  if (timer_) timer_->invalidate();
  timer_.reset();
}

}  // namespace ui
