#include "server/http/BoundedWorkerPool.h"

#include <algorithm>

namespace kwlserver {

namespace {
// The pool whose task this thread runs, and whether that task still counts.
thread_local BoundedWorkerPool* tCurrentPool = nullptr;
thread_local bool tCounted = false;
}  // namespace

BoundedWorkerPool::BoundedWorkerPool(std::size_t workers, std::size_t queueLimit)
    : workers_(std::max<std::size_t>(1, workers)), queueLimit_(queueLimit) {
  threads_.reserve(workers_);
  for (std::size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
}

BoundedWorkerPool::~BoundedWorkerPool() { shutdown(); }

bool BoundedWorkerPool::tryPost(std::function<void()> task, std::function<void()> released) {
  {
    std::lock_guard lock(mutex_);
    // A task counts from the moment it is taken until its worker is done with it.
    if (shuttingDown_ || tasks_.size() + running_ >= workers_ + queueLimit_) return false;
    tasks_.push_back(Task{std::move(task), std::move(released)});
  }
  ready_.notify_one();
  return true;
}

void BoundedWorkerPool::shutdown() {
  std::vector<std::thread> threads;
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
    threads.swap(threads_);
    dropped.swap(tasks_);
  }
  ready_.notify_all();
  for (auto& t : threads) t.join();
}

void BoundedWorkerPool::leaveCount() {
  if (!tCurrentPool || !tCounted) return;
  std::lock_guard lock(tCurrentPool->mutex_);
  --tCurrentPool->running_;
  tCounted = false;
}

std::size_t BoundedWorkerPool::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::size_t BoundedWorkerPool::queued() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

void BoundedWorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [&] { return !tasks_.empty() || shuttingDown_; });
    if (shuttingDown_) return;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    lock.unlock();
    tCurrentPool = this;
    tCounted = true;
    task.run();
    task.run = nullptr;
    lock.lock();
    if (tCounted) --running_;
    tCounted = false;
    tCurrentPool = nullptr;
    if (!task.released) continue;
    lock.unlock();
    task.released();
    task.released = nullptr;
    lock.lock();
  }
}

}  // namespace kwlserver
