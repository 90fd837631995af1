#pragma once
// A fixed number of worker threads and a bounded queue in front of them. A task is either
// taken (a worker runs it now or once one is free) or refused at once when `workers` tasks
// run and `queueLimit` more wait, so whoever posts can answer "busy" instead of waiting without
// end. shutdown() runs nothing more (queued tasks are dropped unrun) and waits for the
// running ones. Any thread.
//
// A task that hands its work on (a connection going back to whoever posts the next
// request on it) does so in `released`, which its worker calls once the task no longer
// counts against the limit: posted from there, or by whoever `released` tells, the next
// task finds the slot free, however late the worker thread gets to run again.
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

  // False, leaving `task` and `released` unrun, when the pool is full or shut down. A
  // task taken runs `released` after it on the same worker, but not when shutdown() drops
  // it unrun.
  bool tryPost(std::function<void()> task, std::function<void()> released = {});
  void shutdown();

  // Called by a running task once its work is done and only sending what it made remains
  // (an answer): from then on the task no longer counts against the limit, so the client
  // that gets the answer can be taken at once for its next request, however late this
  // worker gets to run again. Does nothing outside a task, or a second time.
  static void leaveCount();

  std::size_t running() const;
  std::size_t queued() const;

 private:
  void work();

  const std::size_t workers_;
  const std::size_t queueLimit_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  struct Task {
    std::function<void()> run, released;
  };
  std::deque<Task> tasks_;
  std::vector<std::thread> threads_;
  std::size_t running_ = 0;
  bool shuttingDown_ = false;
};

}  // namespace kwlserver
