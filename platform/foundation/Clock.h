#pragma once
// One source of time for timers, `after`, animations and time-outs.
// Production reads the system; tests install a ManualClock and advance it.
// Any thread may read the clock; ManualClock::advance runs on the main thread.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace foundation {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;   // monotonic
using WallTime = std::chrono::system_clock::time_point;    // calendar time

// Seconds as the platform counts them (NSTimeInterval).
using Seconds = std::chrono::duration<double>;
inline Duration seconds(double s) { return std::chrono::duration_cast<Duration>(Seconds(s)); }
inline double toSeconds(Duration d) { return std::chrono::duration_cast<Seconds>(d).count(); }
// Seconds since 1970 of a wall time, and back.
double toUnixSeconds(WallTime t);
WallTime fromUnixSeconds(double s);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual WallTime wallNow() const = 0;
  virtual bool isManual() const { return false; }

  // The clock everyone reads. Defaults to the system clock.
  static Clock& current();
  static std::shared_ptr<Clock> currentShared();
  // Installs a clock (tests); nullptr restores the system clock.
  static void setCurrent(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  WallTime wallNow() const override { return std::chrono::system_clock::now(); }
};

// Time stands still until advanced. advance(d) fires every timer and delayed call
// of the main run loop due by then, in order of due time, each at its own instant.
class ManualClock final : public Clock {
 public:
  ManualClock();
  TimePoint now() const override;
  WallTime wallNow() const override;
  bool isManual() const override { return true; }

  // Main thread only.
  void advance(Duration d);
  void advanceSeconds(double s) { advance(seconds(s)); }
  // Sets the calendar time without moving monotonic time.
  void setWallTime(WallTime t);

 private:
  friend class RunLoop;
  void setNow(TimePoint t);
  mutable std::mutex mutex_;
  TimePoint now_;
  Duration wallOffset_;
};

}  // namespace foundation
