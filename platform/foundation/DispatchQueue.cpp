#include "platform/foundation/DispatchQueue.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace foundation {
namespace {

class MainQueue final : public DispatchQueue {
 public:
  void async(std::function<void()> task) override { RunLoop::main().async(std::move(task)); }
  void after(Duration delay, std::function<void()> task) override { foundation::after(delay, std::move(task)); }
  bool isCurrent() const override { return RunLoop::isMainThread(); }
  const std::string& label() const override {
    static const std::string name = "main";
    return name;
  }
};

thread_local bool tlsOnGlobal = false;

class GlobalQueue final : public DispatchQueue {
 public:
  GlobalQueue() {
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    for (unsigned i = 0; i < n; ++i) {
      std::thread([this, i] {
        pthread_setname_np(pthread_self(), ("global." + std::to_string(i)).c_str());
        tlsOnGlobal = true;
        for (;;) {
          std::function<void()> task;
          {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return !tasks_.empty(); });
            task = std::move(tasks_.front());
            tasks_.pop_front();
          }
          task();
        }
      }).detach();
    }
  }
  void async(std::function<void()> task) override {
    if (!task) return;
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }
  bool isCurrent() const override { return tlsOnGlobal; }
  const std::string& label() const override {
    static const std::string name = "global";
    return name;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace

void DispatchQueue::sync(const std::function<void()>& task) {
  if (isCurrent()) {
    task();
    return;
  }
  // Waits on the caller's stack; the task holds two references, which std::function keeps
  // without allocating.
  struct Completion {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
  } completion;
  async([&task, &completion] {
    task();
    std::lock_guard lock(completion.mutex);
    completion.done = true;
    completion.finished.notify_one();
  });
  std::unique_lock lock(completion.mutex);
  completion.finished.wait(lock, [&] { return completion.done; });
}

void DispatchQueue::after(Duration delay, std::function<void()> task) {
  // Wait on the main loop's clock, then hop to this queue.
  foundation::after(delay, [this, task = std::move(task)]() mutable { async(std::move(task)); });
}

DispatchQueue& mainQueue() {
  static MainQueue* queue = new MainQueue;
  return *queue;
}

DispatchQueue& globalQueue() {
  // Never destroyed: its threads live as long as the process.
  static GlobalQueue* queue = new GlobalQueue;
  return *queue;
}

std::shared_ptr<Timer> after(Duration delay, std::function<void()> task) {
  auto timer = std::make_shared<Timer>(delay, false, [task = std::move(task)](Timer&) { if (task) task(); },
                                       RunLoopMode::Common);
  RunLoop::main().addTimer(timer);
  return timer;
}

void setCurrentThreadName(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), loop_(std::make_shared<RunLoop>(label_)), stopping_(std::make_shared<std::atomic<bool>>(false)) {
  std::promise<void> started;
  // The thread shares the loop: a queue released by one of its own tasks cannot join its
  // thread, so it lets the thread finish that task and end by itself.
  thread_ = std::thread([loop = loop_, stopping = stopping_, name = label_, &started] {
    setCurrentThreadName(name);
    // Bind the loop to this thread before anyone waits on it.
    loop->runOnce(Duration::zero());
    started.set_value();
    while (!stopping->load()) loop->runOnce(std::chrono::seconds(1));
    // Drain what was posted before the stop.
    while (loop->runOnce(Duration::zero())) {
    }
  });
  started.get_future().wait();
}

SerialQueue::~SerialQueue() {
  stopping_->store(true);
  loop_->stop();  // wakes the loop
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void SerialQueue::async(std::function<void()> task) { loop_->async(std::move(task)); }

void SerialQueue::after(Duration delay, std::function<void()> task) {
  auto timer = std::make_shared<Timer>(delay, false, [task = std::move(task)](Timer&) { if (task) task(); },
                                       RunLoopMode::Common);
  loop_->addTimer(timer);
}

bool SerialQueue::isCurrent() const { return loop_->isCurrent(); }

}  // namespace foundation
