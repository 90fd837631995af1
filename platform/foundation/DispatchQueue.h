#pragma once
// Queues in the platform's sense: the main queue (the main run loop), named serial
// queues (one thread each, named for the debugger) and one global concurrent queue.
// Any thread may post to any queue.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/Clock.h"

namespace foundation {

class RunLoop;
class Timer;

class DispatchQueue {
 public:
  virtual ~DispatchQueue() = default;
  virtual void async(std::function<void()> task) = 0;
  // Runs `task` on the queue and waits for it; runs it at once when already on the queue.
  virtual void sync(const std::function<void()>& task);
  // Runs `task` on the queue after `delay` on the clock.
  virtual void after(Duration delay, std::function<void()> task);
  virtual bool isCurrent() const = 0;
  virtual const std::string& label() const = 0;
};

// The main queue: tasks run on the main run loop in every mode.
DispatchQueue& mainQueue();
// A concurrent queue backed by a small pool of threads.
DispatchQueue& globalQueue();

// `after` on the main queue (common modes). The timer may be ignored or used to cancel.
std::shared_ptr<Timer> after(Duration delay, std::function<void()> task);
inline std::shared_ptr<Timer> afterSeconds(double delay, std::function<void()> task) {
  return after(seconds(delay), std::move(task));
}

// Names the calling thread for the debugger; Linux keeps the first 15 characters.
void setCurrentThreadName(const std::string& name);

// A serial queue with a thread and a run loop of its own. Destruction runs what is
// already posted, then joins the thread; a queue released by one of its own tasks lets its
// thread finish that task and what is posted, and end by itself.
class SerialQueue final : public DispatchQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue() override;
  void async(std::function<void()> task) override;
  void after(Duration delay, std::function<void()> task) override;
  bool isCurrent() const override;
  const std::string& label() const override { return label_; }
  // The queue's run loop, for timers and file-descriptor sources on its thread.
  RunLoop& runLoop() { return *loop_; }

 private:
  std::string label_;
  std::shared_ptr<RunLoop> loop_;
  std::shared_ptr<std::atomic<bool>> stopping_;
  std::thread thread_;
};

// Runs `fn` once per flag, whichever thread comes first.
using OnceFlag = std::once_flag;
template <class F>
void once(OnceFlag& flag, F&& fn) {
  std::call_once(flag, std::forward<F>(fn));
}

}  // namespace foundation
