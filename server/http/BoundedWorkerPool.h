#pragma once
// A fixed number of worker threads and a bounded queue in front of them. A task is either
// taken (a worker runs it now or once one is free) or refused at once when `workers` tasks
// run and `queueLimit` more wait, so whoever posts can answer "busy" instead of waiting without
// end. shutdown() runs nothing more (queued tasks are dropped unrun) and waits for the
// running ones. Any thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kwlserver {

class BoundedWorkerPool {
 public:
  // At least one worker; `queueLimit` tasks may wait beyond those running.
  BoundedWorkerPool(std::size_t workers, std::size_t queueLimit);
  ~BoundedWorkerPool();
  BoundedWorkerPool(const BoundedWorkerPool&) = delete;
  BoundedWorkerPool& operator=(const BoundedWorkerPool&) = delete;

  // False, leaving `task` unrun, when the pool is full or shut down.
  bool tryPost(std::function<void()> task);
  void shutdown();

  std::size_t running() const;
  std::size_t queued() const;

 private:
  void work();

  const std::size_t workers_;
  const std::size_t queueLimit_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t running_ = 0;
  bool shuttingDown_ = false;
};

}  // namespace kwlserver
