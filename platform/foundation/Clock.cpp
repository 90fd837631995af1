#include "platform/foundation/Clock.h"

#include "platform/foundation/RunLoop.h"

namespace foundation {
namespace {

std::mutex& clockMutex() {
  static std::mutex m;
  return m;
}
// Never destroyed: queue threads that live to the end of the process read the clock while
// static destructors run at exit.
std::shared_ptr<Clock>& clockSlot() {
  static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
  return *clock;
}
// Read without the lock on the hot path; replaced only by tests between cases.
std::atomic<Clock*>& clockFast() {
  static std::atomic<Clock*> fast{clockSlot().get()};
  return fast;
}

}  // namespace

double toUnixSeconds(WallTime t) {
  return std::chrono::duration_cast<Seconds>(t.time_since_epoch()).count();
}

WallTime fromUnixSeconds(double s) {
  return WallTime(std::chrono::duration_cast<WallTime::duration>(Seconds(s)));
}

Clock& Clock::current() { return *clockFast().load(std::memory_order_acquire); }

std::shared_ptr<Clock> Clock::currentShared() {
  std::lock_guard lock(clockMutex());
  return clockSlot();
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(clockMutex());
  if (!clock) clock = std::make_shared<SystemClock>();
  // The previous clock stays alive for readers that already hold a reference to it.
  static auto* retired = new std::vector<std::shared_ptr<Clock>>;
  retired->push_back(clockSlot());
  clockSlot() = std::move(clock);
  clockFast().store(clockSlot().get(), std::memory_order_release);
}

ManualClock::ManualClock()
    : now_(std::chrono::steady_clock::now()),
      wallOffset_(std::chrono::system_clock::now().time_since_epoch() - now_.time_since_epoch()) {}

TimePoint ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

WallTime ManualClock::wallNow() const {
  std::lock_guard lock(mutex_);
  return WallTime(std::chrono::duration_cast<WallTime::duration>(now_.time_since_epoch() + wallOffset_));
}

void ManualClock::setNow(TimePoint t) {
  std::lock_guard lock(mutex_);
  if (t > now_) now_ = t;
}

void ManualClock::setWallTime(WallTime t) {
  std::lock_guard lock(mutex_);
  wallOffset_ = std::chrono::duration_cast<Duration>(t.time_since_epoch()) - now_.time_since_epoch();
}

void ManualClock::advance(Duration d) {
  RunLoop& loop = RunLoop::main();
  const TimePoint target = now() + d;
  loop.fireDue();
  // Step to each due time in turn so that every timer sees its own instant.
  for (int guard = 0; guard < 1000000; ++guard) {
    TimePoint next;
    if (!loop.nextFireDate(&next) || next > target) break;
    setNow(next);
    loop.fireDue();
  }
  setNow(target);
  loop.fireDue();
}

}  // namespace foundation
