#include "platform/foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"

namespace foundation {
namespace {

thread_local RunLoop* tlsCurrent = nullptr;

// Asked on every request and task hand-over: the answer is kept per thread (two system
// calls otherwise).
bool onInitialThread() {
  thread_local const bool initial = static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
  return initial;
}

bool activeIn(RunLoopMode timerMode, RunLoopMode loopMode) {
  return (static_cast<unsigned>(timerMode) & static_cast<unsigned>(loopMode)) != 0;
}

}  // namespace

RunLoop::RunLoop(std::string name) : name_(std::move(name)) {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) logError("RunLoop", "eventfd failed for " + name_);
}

RunLoop::~RunLoop() {
  if (wakeFd_ >= 0) close(wakeFd_);
  if (tlsCurrent == this) tlsCurrent = nullptr;
}

RunLoop& RunLoop::main() {
  // Never destroyed: work posted at exit must find it.
  static RunLoop* loop = new RunLoop("main");
  return *loop;
}

bool RunLoop::isMainThread() { return onInitialThread(); }

RunLoop* RunLoop::current() {
  if (tlsCurrent) return tlsCurrent;
  if (onInitialThread()) return &main();
  return nullptr;
}

bool RunLoop::isCurrent() const {
  if (this == &main()) return onInitialThread();
  return tlsCurrent == this;
}

void RunLoop::async(std::function<void()> task) {
  if (!task) return;
  bool sleeping = false;
  std::function<void()> outsideWaker;
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
    sleeping = std::exchange(sleeping_, false);
    if (std::exchange(outsideWaiting_, false)) outsideWaker = outsideWaker_;
  }
  // A loop that is not waiting runs its posted tasks before it next waits (waitFor looks
  // at them under the same lock), so only a waiting loop needs the wake-up: a busy loop
  // fed from other threads is spared a write here and a read and a poll there per task.
  if (sleeping) wake();
  if (outsideWaker) outsideWaker();
}

void RunLoop::setOutsideWaker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  outsideWaker_ = std::move(waker);
}

bool RunLoop::beginOutsideWait() {
  std::lock_guard lock(mutex_);
  if (!posted_.empty()) return false;
  outsideWaiting_ = static_cast<bool>(outsideWaker_);
  return true;
}

void RunLoop::endOutsideWait() {
  std::lock_guard lock(mutex_);
  outsideWaiting_ = false;
}

bool RunLoop::hasFdSources() const {
  std::lock_guard lock(mutex_);
  return !fds_.empty();
}

void RunLoop::wake() {
  if (wakeFd_ < 0) return;
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
}

RunLoop::SourceId RunLoop::addFd(int fd, short events, std::function<void(short)> handler) {
  std::lock_guard lock(mutex_);
  SourceId id = nextSourceId_++;
  fds_.push_back({id, fd, events, std::make_shared<std::function<void(short)>>(std::move(handler))});
  return id;
}

void RunLoop::setFdEvents(SourceId id, short events) {
  std::lock_guard lock(mutex_);
  for (auto& s : fds_) {
    if (s.id == id) s.events = events;
  }
}

void RunLoop::removeFd(SourceId id) {
  std::lock_guard lock(mutex_);
  fds_.erase(std::remove_if(fds_.begin(), fds_.end(), [id](const FdSource& s) { return s.id == id; }), fds_.end());
}

void RunLoop::popMode() {
  if (!modeStack_.empty()) modeStack_.pop_back();
  wake();
}

void RunLoop::addTimer(std::shared_ptr<Timer> timer) {
  {
    std::lock_guard lock(mutex_);
    timer->loop_ = this;
    timer->seq_ = ++timerSeq_;
    timers_.push_back(std::move(timer));
  }
  wake();
}

std::size_t RunLoop::timerCount() const {
  std::lock_guard lock(mutex_);
  return std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->isValid(); });
}

bool RunLoop::nextFireDate(TimePoint* out) const {
  std::lock_guard lock(mutex_);
  bool found = false;
  const RunLoopMode mode = currentMode();
  for (const auto& t : timers_) {
    if (!t->isValid() || !activeIn(t->mode(), mode)) continue;
    if (!found || t->fireDate() < *out) *out = t->fireDate();
    found = true;
  }
  return found;
}

bool RunLoop::fireOneDueTimer(TimePoint now) {
  std::shared_ptr<Timer> due;
  // Timers that ended leave the list under the lock but are let go after it: the last
  // reference to a timer's block may hold what cancels its work on this loop when destroyed
  // (a screen whose request then removes its socket), which takes the same lock.
  std::vector<std::shared_ptr<Timer>> ended;
  {
    std::lock_guard lock(mutex_);
    const auto firstEnded =
        std::stable_partition(timers_.begin(), timers_.end(), [](const auto& t) { return t->isValid(); });
    ended.assign(std::make_move_iterator(firstEnded), std::make_move_iterator(timers_.end()));
    timers_.erase(firstEnded, timers_.end());
    const RunLoopMode mode = currentMode();
    for (const auto& t : timers_) {
      if (!activeIn(t->mode(), mode) || t->fireDate() > now) continue;
      if (!due || t->fireDate() < due->fireDate() || (t->fireDate() == due->fireDate() && t->seq_ < due->seq_)) due = t;
    }
  }
  if (!due) return false;
  due->fireFromLoop(now);
  return true;
}

bool RunLoop::fireDue() {
  bool did = runPosted();
  const TimePoint now = Clock::current().now();
  // Bounded so that a zero-interval repeating timer cannot starve the loop.
  for (int i = 0; i < 10000 && fireOneDueTimer(now); ++i) did = true;
  did |= runPosted();
  return did;
}

bool RunLoop::runPosted() {
  // The batch reuses the storage of an earlier one, so a steady stream of tasks allocates
  // no queue storage. A task may run this loop again (nested): that run takes fresh storage.
  std::vector<std::function<void()>> batch = std::move(spareBatch_);
  {
    std::lock_guard lock(mutex_);
    batch.swap(posted_);
  }
  for (auto& task : batch) task();
  const bool ran = !batch.empty();
  batch.clear();
  if (batch.capacity() > spareBatch_.capacity()) spareBatch_ = std::move(batch);
  return ran;
}

bool RunLoop::waitFor(Duration maxWait) {
  Duration wait = maxWait;
  Clock& clock = Clock::current();
  if (!clock.isManual()) {
    TimePoint next;
    if (nextFireDate(&next)) wait = std::min(wait, std::max(Duration::zero(), next - clock.now()));
  }
  // Reused between waits (a handler may run this loop again: that wait takes fresh storage).
  std::vector<pollfd> pfds = std::move(sparePollFds_);
  std::vector<std::shared_ptr<std::function<void(short)>>> handlers = std::move(spareHandlers_);
  pfds.clear();
  handlers.clear();
  // Round up so a wait for a timer never ends just before it is due.
  int timeoutMs = static_cast<int>(std::min<std::int64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(wait + std::chrono::microseconds(999)).count(), 1 << 30));
  {
    std::lock_guard lock(mutex_);
    if (!posted_.empty()) timeoutMs = 0;
    sleeping_ = timeoutMs > 0;
    pfds.push_back({wakeFd_, POLLIN, 0});
    handlers.push_back(nullptr);
    for (const auto& s : fds_) {
      pfds.push_back({s.fd, s.events, 0});
      handlers.push_back(s.handler);
    }
  }
  const int n = poll(pfds.data(), pfds.size(), timeoutMs);
  if (timeoutMs > 0) {
    std::lock_guard lock(mutex_);
    sleeping_ = false;
  }
  bool handled = false;
  if (n > 0) {
    if (pfds[0].revents & POLLIN) {
      // One read takes the whole count and resets it.
      std::uint64_t value;
      [[maybe_unused]] auto r = read(wakeFd_, &value, sizeof value);
    }
    for (std::size_t i = 1; i < pfds.size(); ++i) {
      if (pfds[i].revents && handlers[i]) {
        (*handlers[i])(pfds[i].revents);
        handled = true;
      }
    }
  }
  handlers.clear();  // drop the handler references now, keep the storage
  if (pfds.capacity() > sparePollFds_.capacity()) sparePollFds_ = std::move(pfds);
  if (handlers.capacity() > spareHandlers_.capacity()) spareHandlers_ = std::move(handlers);
  return handled;
}

bool RunLoop::runOnce(Duration maxWait) {
  RunLoop* previous = tlsCurrent;
  tlsCurrent = this;
  bool did = fireDue();
  if (!did) {
    did = waitFor(maxWait);
    did |= fireDue();
  } else {
    waitFor(Duration::zero());
  }
  tlsCurrent = previous;
  return did;
}

bool RunLoop::runUntil(const std::function<bool()>& done, Duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return done();
    runOnce(std::min<Duration>(deadline - now, std::chrono::milliseconds(50)));
  }
}

void RunLoop::run() {
  stopped_ = false;
  while (!stopped_) runOnce(std::chrono::seconds(1));
}

void RunLoop::stop() {
  stopped_ = true;
  wake();
}

}  // namespace foundation
