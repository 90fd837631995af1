#include "platform/ui/TapGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/Timer.h"
#include "platform/ui/Touch.h"

namespace ui {

TapGestureRecognizer::~TapGestureRecognizer() {
  if (timer_) timer_->invalidate();
}

void TapGestureRecognizer::touchesBegan(const TouchSet& t) {
  GestureRecognizer::touchesBegan(t);
  if (timer_) timer_->invalidate();
  maxTouches_ = std::max(maxTouches_, touches().size());
  if (taps_ == 0) start_ = locationInView(nullptr);
  if (maxTouches_ > std::size_t(touchesRequired_)) setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& t) {
  GestureRecognizer::touchesMoved(t);
  const Point p = locationInView(nullptr);
  if (state() == GestureState::Possible && std::hypot(p.x - start_.x, p.y - start_.y) > kAllowableMovement) {
    setState(GestureState::Failed);
  }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& t) {
  GestureRecognizer::touchesEnded(t);
  if (state() != GestureState::Possible || !touches().empty()) return;
  if (maxTouches_ != std::size_t(touchesRequired_)) {
    setState(GestureState::Failed);
    return;
  }
  ++taps_;
  maxTouches_ = 0;
  if (taps_ >= tapsRequired_) {
    setState(GestureState::Ended);
  } else {
    failAfterInterval();
  }
}

void TapGestureRecognizer::failAfterInterval() {
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = foundation::Timer::scheduledSeconds(
      kMaximumTapInterval, false,
      [weak](foundation::Timer&) {
        auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
        if (!self || self->state() != GestureState::Possible) return;
        self->setState(GestureState::Failed);
        self->reset();
      },
      foundation::RunLoopMode::Common);
}

void TapGestureRecognizer::reset() {
  GestureRecognizer::reset();
  taps_ = 0;
  maxTouches_ = 0;
  if (timer_) timer_->invalidate();
  timer_.reset();
}

}  // namespace ui
