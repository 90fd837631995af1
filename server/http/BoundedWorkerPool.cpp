#include "server/http/BoundedWorkerPool.h"

#include <algorithm>

namespace kwlserver {

namespace {
// The pool whose task this thread runs, whether that task still counts, and its client.
thread_local BoundedWorkerPool* tCurrentPool = nullptr;
thread_local bool tCounted = false;
thread_local const void* tTask = nullptr;
}  // namespace

BoundedWorkerPool::BoundedWorkerPool(std::size_t workers, std::size_t queueLimit)
    : BoundedWorkerPool(workers, queueLimit, Shares{}) {}

BoundedWorkerPool::BoundedWorkerPool(std::size_t workers, std::size_t queueLimit, Shares shares)
    : workers_(std::max<std::size_t>(1, workers)), queueLimit_(queueLimit), shares_(shares) {
  threads_.reserve(workers_);
  for (std::size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
}

BoundedWorkerPool::~BoundedWorkerPool() { shutdown(); }

bool BoundedWorkerPool::tryPost(std::function<void()> task, std::function<void()> released, std::string client,
                                bool readsBody) {
  {
    std::lock_guard lock(mutex_);
    // A task counts from the moment it is taken until its worker is done with it.
    if (shuttingDown_ || waiting_ + running_ >= workers_ + queueLimit_) return false;
    readsBody = readsBody && !client.empty();
    if (!client.empty()) {
      const auto all = allTaken_.find(client);
      if (shares_.allPerClient > 0 && all != allTaken_.end() && all->second >= shares_.allPerClient) return false;
    }
    if (readsBody) {
      auto& mine = perClient_[client];
      if ((shares_.total > 0 && clientTasks_ >= shares_.total) || (shares_.perClient > 0 && mine >= shares_.perClient)) {
        if (mine == 0) perClient_.erase(client);
        return false;
      }
      ++mine;
      ++clientTasks_;
    }
    if (!client.empty()) ++allTaken_[client];
    auto& queue = tasks_[client];
    if (queue.empty()) turns_.push_back(client);
    queue.push_back(Task{std::move(task), std::move(released), std::move(client), readsBody});
    ++waiting_;
  }
  ready_.notify_one();
  return true;
}

void BoundedWorkerPool::shutdown() {
  std::vector<std::thread> threads;
  std::map<std::string, std::deque<Task>> dropped;
  {
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
    threads.swap(threads_);
    dropped.swap(tasks_);
    turns_.clear();
    waiting_ = 0;
    for (const auto& [client, queue] : dropped) {
      for (const Task& task : queue) uncount(task, false);
    }
  }
  ready_.notify_all();
  for (auto& t : threads) t.join();
}

void BoundedWorkerPool::uncount(const Task& task, bool wasRunning) {
  if (wasRunning) --running_;
  if (task.client.empty()) return;
  const auto all = allTaken_.find(task.client);
  if (all != allTaken_.end() && --all->second == 0) allTaken_.erase(all);
  if (!task.readsBody) return;
  --clientTasks_;
  const auto mine = perClient_.find(task.client);
  if (mine != perClient_.end() && --mine->second == 0) perClient_.erase(mine);
}

BoundedWorkerPool::Task BoundedWorkerPool::nextInTurn() {
  const std::string client = std::move(turns_.front());
  turns_.pop_front();
  const auto queue = tasks_.find(client);
  Task task = std::move(queue->second.front());
  queue->second.pop_front();
  if (queue->second.empty()) {
    tasks_.erase(queue);
  } else {
    turns_.push_back(client);
  }
  --waiting_;
  return task;
}

void BoundedWorkerPool::leaveCount() {
  if (!tCurrentPool || !tCounted) return;
  std::lock_guard lock(tCurrentPool->mutex_);
  tCurrentPool->uncount(*static_cast<const Task*>(tTask), true);
  tCounted = false;
}

std::size_t BoundedWorkerPool::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::size_t BoundedWorkerPool::queued() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void BoundedWorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [&] { return waiting_ > 0 || shuttingDown_; });
    if (shuttingDown_) return;
    Task task = nextInTurn();
    ++running_;
    lock.unlock();
    tCurrentPool = this;
    tCounted = true;
    tTask = &task;
    task.run();
    task.run = nullptr;
    lock.lock();
    if (tCounted) uncount(task, true);
    tCounted = false;
    tTask = nullptr;
    tCurrentPool = nullptr;
    if (!task.released) continue;
    lock.unlock();
    task.released();
    task.released = nullptr;
    lock.lock();
  }
}

}  // namespace kwlserver
