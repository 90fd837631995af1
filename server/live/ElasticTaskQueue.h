#pragma once
// A task queue for cpp-httplib's server that starts another thread whenever every thread
// is busy, up to a maximum. Each open HTTP-FLV response holds a server thread for as long
// as its viewer watches, so the library's fixed pool would let a handful of viewers block
// every other request. Threads stay for reuse; shutdown() runs what is queued and joins
// them all. Any thread.
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace live {

class ElasticTaskQueue : public httplib::TaskQueue {
 public:
  explicit ElasticTaskQueue(std::size_t maxThreads);
  ~ElasticTaskQueue() override;

  void enqueue(std::function<void()> task) override;
  void shutdown() override;

  std::size_t threadCount() const;

 private:
  void work();

  const std::size_t maxThreads_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool shuttingDown_ = false;
};

}  // namespace live
