#include "server/http/BoundedWorkerPool.h"

#include <algorithm>

namespace kwlserver {

namespace {
// The pool whose task this thread runs, whether that task still counts, and its client.
thread_local BoundedWorkerPool* tCurrentPool = nullptr;
thread_local bool tCounted = false;
thread_local const std::string* tClient = nullptr;
}  // namespace

BoundedWorkerPool::BoundedWorkerPool(std::size_t workers, std::size_t queueLimit)
    : BoundedWorkerPool(workers, queueLimit, Shares{}) {}

BoundedWorkerPool::BoundedWorkerPool(std::size_t workers, std::size_t queueLimit, Shares shares)
    : workers_(std::max<std::size_t>(1, workers)), queueLimit_(queueLimit), shares_(shares) {
  threads_.reserve(workers_);
  for (std::size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
}

BoundedWorkerPool::~BoundedWorkerPool() { shutdown(); }

bool BoundedWorkerPool::tryPost(std::function<void()> task, std::function<void()> released, std::string client) {
  {
    std::lock_guard lock(mutex_);
    // A task counts from the moment it is taken until its worker is done with it.
    if (shuttingDown_ || tasks_.size() + running_ >= workers_ + queueLimit_) return false;
    if (!client.empty()) {
      auto& mine = perClient_[client];
      if ((shares_.total > 0 && clientTasks_ >= shares_.total) || (shares_.perClient > 0 && mine >= shares_.perClient)) {
        if (mine == 0) perClient_.erase(client);
        return false;
      }
      ++mine;
      ++clientTasks_;
    }
    tasks_.push_back(Task{std::move(task), std::move(released), std::move(client)});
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
    for (const Task& task : dropped) uncount(task.client, false);
  }
  ready_.notify_all();
  for (auto& t : threads) t.join();
}

void BoundedWorkerPool::uncount(const std::string& client, bool wasRunning) {
  if (wasRunning) --running_;
  if (client.empty()) return;
  --clientTasks_;
  const auto mine = perClient_.find(client);
  if (mine != perClient_.end() && --mine->second == 0) perClient_.erase(mine);
}

void BoundedWorkerPool::leaveCount() {
  if (!tCurrentPool || !tCounted) return;
  std::lock_guard lock(tCurrentPool->mutex_);
  tCurrentPool->uncount(*tClient, true);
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
    tClient = &task.client;
    task.run();
    task.run = nullptr;
    lock.lock();
    if (tCounted) uncount(task.client, true);
    tCounted = false;
    tClient = nullptr;
    tCurrentPool = nullptr;
    if (!task.released) continue;
    lock.unlock();
    task.released();
    task.released = nullptr;
    lock.lock();
  }
}

}  // namespace kwlserver
