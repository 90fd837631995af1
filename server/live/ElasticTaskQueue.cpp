/*
 * Runs queued tasks on threads started on demand, with one mutex guarding the queue, the thread
 * list, the idle count and the shutdown flag.
 */
#include "server/live/ElasticTaskQueue.h"

#include <algorithm>

namespace live {

ElasticTaskQueue::ElasticTaskQueue(std::size_t maxThreads) : maxThreads_(std::max<std::size_t>(1, maxThreads)) {}

ElasticTaskQueue::~ElasticTaskQueue() { shutdown(); }

void ElasticTaskQueue::enqueue(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // A notified thread counts as idle until it wakes, so idle_ is compared with the queue's
    // length: one idle thread and two queued tasks start another.
    if (!shuttingDown_ && idle_ < tasks_.size() && threads_.size() < maxThreads_) threads_.emplace_back([this] { work(); });
  }
  ready_.notify_one();
}

void ElasticTaskQueue::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
    // Joined outside the lock, which work() needs to finish; a second call finds no threads.
    threads.swap(threads_);
  }
  ready_.notify_all();
  for (auto& t : threads) t.join();
}

std::size_t ElasticTaskQueue::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void ElasticTaskQueue::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [&] { return !tasks_.empty() || shuttingDown_; });
    --idle_;
    if (tasks_.empty()) return;  // shutting down with nothing left to run
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace live
