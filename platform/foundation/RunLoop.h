#pragma once
// A run loop: tasks posted from any thread, timers, file-descriptor sources and modes.
// The main run loop belongs to the thread that first asks for it (the test thread in
// tests, `main` in the program). Serial queues run loops of their own.
//
// Modes: a loop runs in Default mode, or in Tracking mode while the user drags a scroll
// view. Timers scheduled in Default mode wait while tracking; Common-mode timers, posted
// tasks and `after` calls run in both.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <poll.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"

namespace foundation {

class Timer;

enum class RunLoopMode : unsigned { Default = 1, Tracking = 2, Common = 3 };

class RunLoop {
 public:
  explicit RunLoop(std::string name);
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The main run loop; the first caller's thread becomes the main thread.
  static RunLoop& main();
  static bool isMainThread();
  // The loop running on this thread, or nullptr.
  static RunLoop* current();

  const std::string& name() const { return name_; }
  bool isCurrent() const;

  // Any thread. Tasks run in the order posted, in every mode.
  void async(std::function<void()> task);
  // Any thread: interrupts a wait so the loop looks at its timers again.
  void wake();

  // Loop thread. Watches a file descriptor; `handler` gets poll's revents.
  using SourceId = std::uint64_t;
  SourceId addFd(int fd, short events, std::function<void(short revents)> handler);
  void setFdEvents(SourceId id, short events);
  void removeFd(SourceId id);

  // For a host that waits in another event system (a window system's queue) instead of in
  // runOnce. `waker` (any thread, set before the loop runs) must end that wait. Between
  // beginOutsideWait and endOutsideWait, the first task posted from another thread calls
  // it. beginOutsideWait returns false when tasks already wait (run the loop instead).
  void setOutsideWaker(std::function<void()> waker);
  bool beginOutsideWait();
  void endOutsideWait();
  // Loop thread. Whether file descriptors are watched (an outside wait does not see them).
  bool hasFdSources() const;

  // Loop thread. Runs what is ready; when nothing was, waits up to maxWait for work.
  // Returns whether anything ran (a task, a timer or a file-descriptor handler).
  bool runOnce(Duration maxWait);
  // Loop thread. Runs until `done` holds (true) or `timeout` of real time passed (false).
  bool runUntil(const std::function<bool()>& done, Duration timeout);
  // Runs until stop() (any thread).
  void run();
  void stop();

  // Loop thread. Enter and leave Tracking mode (nestable).
  RunLoopMode currentMode() const { return modeStack_.empty() ? RunLoopMode::Default : modeStack_.back(); }
  void pushMode(RunLoopMode mode) { modeStack_.push_back(mode); }
  void popMode();

  // Timers (Timer.h schedules through these). Loop thread, or any thread before the loop runs.
  void addTimer(std::shared_ptr<Timer> timer);
  // The earliest due time among timers that may fire in the current mode.
  bool nextFireDate(TimePoint* out) const;
  // Fires every timer due at `now` that may fire in the current mode, in due order,
  // then runs posted tasks. Returns whether anything ran.
  bool fireDue();
  std::size_t timerCount() const;

 private:
  bool runPosted();
  bool fireOneDueTimer(TimePoint now);
  bool waitFor(Duration maxWait);  // whether a file-descriptor handler ran

  std::string name_;
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
  // Loop thread only: storage kept from the last batch and the last wait.
  std::vector<std::function<void()>> spareBatch_;
  std::vector<pollfd> sparePollFds_;
  std::vector<std::shared_ptr<std::function<void(short)>>> spareHandlers_;
  std::vector<std::shared_ptr<Timer>> timers_;
  struct FdSource {
    SourceId id;
    int fd;
    short events;
    std::shared_ptr<std::function<void(short)>> handler;
  };
  std::vector<FdSource> fds_;
  SourceId nextSourceId_ = 1;
  std::vector<RunLoopMode> modeStack_;
  int wakeFd_ = -1;
  bool sleeping_ = false;  // waiting in poll for longer than a glance; guarded by mutex_
  bool outsideWaiting_ = false;  // guarded by mutex_
  std::function<void()> outsideWaker_;
  std::atomic<bool> stopped_{false};
  std::atomic<std::uint64_t> timerSeq_{0};
};

}  // namespace foundation
