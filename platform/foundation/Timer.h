#pragma once
// Timers on a run loop, read against Clock::current(). The run loop keeps a valid timer
// alive; a one-shot timer becomes invalid after it fires. The loop's thread only, except
// invalidate() and isValid(), which any thread may call.
#include <atomic>
#include <functional>
#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Action = std::function<void(Timer&)>;

  // Makes a timer and schedules it on `loop` (the current thread's loop, else main).
  static std::shared_ptr<Timer> scheduled(Duration interval, bool repeats, Action action,
                                          RunLoopMode mode = RunLoopMode::Default, RunLoop* loop = nullptr);
  static std::shared_ptr<Timer> scheduledSeconds(double interval, bool repeats, Action action,
                                                 RunLoopMode mode = RunLoopMode::Default) {
    return scheduled(seconds(interval), repeats, std::move(action), mode);
  }
  // A date so far ahead that a timer set to it is parked.
  static TimePoint distantFuture();

  // Runs the action now; a one-shot timer is invalidated, a repeating one keeps its schedule.
  void fire();
  void invalidate();
  bool isValid() const { return valid_.load(); }
  TimePoint fireDate() const { return fireDate_; }
  void setFireDate(TimePoint date);
  Duration interval() const { return interval_; }
  bool repeats() const { return repeats_; }
  RunLoopMode mode() const { return mode_; }

  Timer(Duration interval, bool repeats, Action action, RunLoopMode mode);

 private:
  friend class RunLoop;
  void fireFromLoop(TimePoint now);

  Duration interval_;
  bool repeats_;
  Action action_;
  RunLoopMode mode_;
  TimePoint fireDate_;
  std::uint64_t seq_ = 0;
  RunLoop* loop_ = nullptr;
  std::atomic<bool> valid_{true};
};

}  // namespace foundation
