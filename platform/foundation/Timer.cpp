/*
 * Keeps the due date of a timer and runs its action, either by hand through fire() or from the run
 * loop through fireFromLoop(). Invalidating the timer or moving its date wakes the loop it is on.
 */
#include "platform/foundation/Timer.h"

namespace foundation {

Timer::Timer(Duration interval, bool repeats, Action action, RunLoopMode mode)
    : interval_(std::max(interval, Duration::zero())),
      repeats_(repeats),
      action_(std::move(action)),
      mode_(mode),
      fireDate_(Clock::current().now() + interval_) {
  // A repeating timer with no interval would spin; the platform uses 0.1 ms.
  if (repeats_ && interval_ <= Duration::zero()) interval_ = std::chrono::microseconds(100);
}

std::shared_ptr<Timer> Timer::scheduled(Duration interval, bool repeats, Action action, RunLoopMode mode,
                                        RunLoop* loop) {
  auto timer = std::make_shared<Timer>(interval, repeats, std::move(action), mode);
  if (!loop) loop = RunLoop::current();
  if (!loop) loop = &RunLoop::main();
  loop->addTimer(timer);
  return timer;
}

TimePoint Timer::distantFuture() { return TimePoint::max() - std::chrono::hours(24 * 365 * 100); }

void Timer::fire() {
  if (!isValid()) return;
  // Keeps the timer alive if the action drops the last other reference.
  auto self = shared_from_this();
  if (action_) action_(*this);
  if (!repeats_) invalidate();
}

void Timer::fireFromLoop(TimePoint now) {
  auto self = shared_from_this();
  const TimePoint scheduledFor = fireDate_;
  if (repeats_) {
    // Skip fires missed while the loop was busy, as the platform does.
    TimePoint next = fireDate_ + interval_;
    // With an interval of 10, due at 100 and now 135: next is 110, 25 / 10 + 1 = 3 intervals are
    // added, and the timer is next due at 140, still on its original grid.
    if (next <= now) next += interval_ * ((now - next) / interval_ + 1);
    // Set before the action runs, so a date the action chooses through setFireDate() is not
    // overwritten.
    fireDate_ = next;
  }
  if (action_) action_(*this);
  // A one-shot timer whose action moved the date stays valid and can fire again.
  if (!repeats_ && fireDate_ == scheduledFor) invalidate();
}

void Timer::invalidate() {
  if (valid_.exchange(false)) {
    if (loop_) loop_->wake();
  }
}

void Timer::setFireDate(TimePoint date) {
  fireDate_ = date;
  if (loop_) loop_->wake();
}

}  // namespace foundation
