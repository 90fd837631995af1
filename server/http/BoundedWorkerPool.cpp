/*
 * Runs posted tasks on a fixed set of threads and shares those threads out between clients.
 * tryPost() checks the limits and queues a task under its client, work() takes tasks through
 * nextInTurn(), and uncount() gives back what tryPost() and nextInTurn() counted. All counters,
 * queues and the turn list change under one mutex, while tasks and their `released` calls run
 * without it. A task stops counting once, either early through leaveCount() or when its run
 * returns.
 */
#include "server/http/BoundedWorkerPool.h"

#include <algorithm>

namespace kwlserver {

namespace {
// The pool whose task this thread runs, whether that task still counts, and its client.
thread_local BoundedWorkerPool* tCurrentPool = nullptr;
thread_local bool tCounted = false;
// Untyped because Task is private to the pool. It points at the local task in work() and is reset
// before that task goes away.
thread_local const void* tTask = nullptr;
}  // namespace

BoundedWorkerPool::BoundedWorkerPool(std::size_t workers, std::size_t queueLimit)
    : BoundedWorkerPool(workers, queueLimit, Shares{}) {}

BoundedWorkerPool::BoundedWorkerPool(std::size_t workers, std::size_t queueLimit, Shares shares)
    : workers_(std::max<std::size_t>(1, workers)), queueLimit_(queueLimit), shares_(shares) {
  // The threads start here, after every member has its initial value, so a worker that runs at
  // once finds a usable pool.
  threads_.reserve(workers_);
  for (std::size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
}

BoundedWorkerPool::~BoundedWorkerPool() { shutdown(); }

bool BoundedWorkerPool::tryPost(std::function<void()> task, std::function<void()> released, std::string client,
                                bool readsBody, bool shared) {
  {
    // With 4 workers and a queue limit of 10, 14 tasks may be taken at once and the 15th is
    // refused.
    std::lock_guard lock(mutex_);
    // A task counts from the moment it is taken until its worker is done with it.
    if (shuttingDown_ || waiting_ + running_ >= workers_ + queueLimit_) return false;
    readsBody = readsBody && !client.empty();
    if (!client.empty()) {
      const auto all = allTaken_.find(client);
      if (shares_.allPerClient > 0 && all != allTaken_.end() && all->second >= shares_.allPerClient) return false;
    }
    if (readsBody) {
      // This lookup adds an entry at zero for a new client; a refusal erases it again, so refused
      // clients leave nothing in the map.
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
    // A client joins the turns only when its queue stops being empty, so it is listed once however
    // many tasks it has waiting.
    if (queue.empty()) turns_.push_back(client);
    shared = shared && !client.empty();
    queue.push_back(Task{std::move(task), std::move(released), std::move(client), readsBody, shared});
    ++waiting_;
  }
  ready_.notify_one();
  return true;
}

// Joining happens outside the lock because workers need the mutex to finish. A task must not call
// this on its own pool, since its thread would be joining itself. A task already running still
// gets its `released` call. A second call finds no threads or tasks left.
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
    runningByClient_.clear();
    for (const auto& [client, queue] : dropped) {
      for (const Task& task : queue) uncount(task, false);
    }
  }
  ready_.notify_all();
  for (auto& t : threads) t.join();
}

// `wasRunning` is false for a task dropped from the queue, which was never added to the running
// counts. The lookups tolerate a missing entry because shutdown() clears runningByClient_ while
// tasks may still be running.
void BoundedWorkerPool::uncount(const Task& task, bool wasRunning) {
  if (wasRunning) --running_;
  if (task.client.empty()) return;
  if (wasRunning && task.shared) {
    const auto mine = runningByClient_.find(task.client);
    if (mine != runningByClient_.end() && --mine->second == 0) runningByClient_.erase(mine);
    // A client held at its running share may go on: a waiting worker looks again.
    if (shares_.runningPerClient > 0 && waiting_ > 0) ready_.notify_one();
  }
  const auto all = allTaken_.find(task.client);
  if (all != allTaken_.end() && --all->second == 0) allTaken_.erase(all);
  if (!task.readsBody) return;
  --clientTasks_;
  const auto mine = perClient_.find(task.client);
  if (mine != perClient_.end() && --mine->second == 0) perClient_.erase(mine);
}

bool BoundedWorkerPool::mayRun(const std::string& client) const {
  if (shares_.runningPerClient == 0) return true;
  const auto queue = tasks_.find(client);
  // Only the oldest task decides, which keeps a client's tasks in order: a shared task held at the
  // front also holds back unshared ones behind it, while an unshared one at the front may run even
  // at the full share.
  if (queue == tasks_.end() || queue->second.empty() || !queue->second.front().shared) return true;
  const auto mine = runningByClient_.find(client);
  return mine == runningByClient_.end() || mine->second < shares_.runningPerClient;
}

bool BoundedWorkerPool::runnable() const {
  if (waiting_ == 0) return false;
  if (shares_.runningPerClient == 0) return true;
  return std::any_of(turns_.begin(), turns_.end(), [&](const std::string& client) { return mayRun(client); });
}

BoundedWorkerPool::Task BoundedWorkerPool::nextInTurn() {
  // The first client in turn that may run one more; those at their share keep their place.
  auto next = turns_.begin();
  if (shares_.runningPerClient > 0) {
    next = std::find_if(turns_.begin(), turns_.end(), [&](const std::string& client) { return mayRun(client); });
  }
  // Taken out before the erase, which invalidates `next`. With turns A, B, C and A at its share, B
  // runs and, if it has more waiting, the turns become A, C, B.
  const std::string client = std::move(*next);
  turns_.erase(next);
  const auto queue = tasks_.find(client);
  Task task = std::move(queue->second.front());
  queue->second.pop_front();
  if (queue->second.empty()) {
    tasks_.erase(queue);
  } else {
    turns_.push_back(client);
  }
  --waiting_;
  // Counted under the same lock that chose the task, so two workers cannot both take a client's
  // last running place.
  if (task.shared) ++runningByClient_[task.client];
  return task;
}

void BoundedWorkerPool::leaveCount() {
  if (!tCurrentPool || !tCounted) return;
  std::lock_guard lock(tCurrentPool->mutex_);
  tCurrentPool->uncount(*static_cast<const Task*>(tTask), true);
  // Tells work() that the task is already uncounted, so that its counts are not taken off twice.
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
    ready_.wait(lock, [&] { return runnable() || shuttingDown_; });
    if (shuttingDown_) return;
    Task task = nextInTurn();
    ++running_;
    lock.unlock();
    tCurrentPool = this;
    tCounted = true;
    tTask = &task;
    task.run();
    // Destroys what the task captured, outside the lock and before `released` hands the work on.
    task.run = nullptr;
    lock.lock();
    if (tCounted) uncount(task, true);
    tCounted = false;
    tTask = nullptr;
    tCurrentPool = nullptr;
    if (!task.released) continue;
    // `released` may post the next task, and tryPost() takes this same non-recursive mutex.
    lock.unlock();
    task.released();
    task.released = nullptr;
    lock.lock();
  }
}

}  // namespace kwlserver
