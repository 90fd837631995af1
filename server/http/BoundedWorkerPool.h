#pragma once
// A fixed number of worker threads and a bounded queue in front of them. A task is either
// taken (a worker runs it now or once one is free) or refused at once when `workers` tasks
// run and `queueLimit` more wait, so whoever posts can answer "busy" instead of waiting without
// end. shutdown() runs nothing more (queued tasks are dropped unrun) and waits for the
// running ones. Any thread.
//
// A task whose length a client decides (a request body the client sends at its own pace)
// is posted with the client's name, and then counts against shares too: at most
// `Shares::perClient` such tasks of one client and `Shares::total` of all clients together
// are taken at once (running or waiting), so that no client, and no number of clients,
// holds every worker at its own pace. A task posted without a client counts against the
// pool's limit only.
//
// Every task posted with a client's name also takes turns with other clients' tasks: a free
// worker takes the oldest task of the next client in turn, not the oldest task of all, so a
// client that keeps many tasks waiting delays another client's task by at most one of its
// own per worker. And at most `Shares::allPerClient` tasks of one client (with or without a
// body to read) are taken at once, so that one client cannot fill the queue either; of them at
// most `Shares::runningPerClient` of those posted as shared run at once, so that one client's costly requests never take
// every worker (and the processors they run on) from the others: its further tasks wait.

//
// A task that hands its work on (a connection going back to whoever posts the next
// request on it) does so in `released`, which its worker calls once the task no longer
// counts against the limit: posted from there, or by whoever `released` tells, the next
// task finds the slot free, however late the worker thread gets to run again.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kwlserver {

class BoundedWorkerPool {
 public:
  struct Shares {
    std::size_t total = 0;      // tasks posted with a client, of all clients at once; 0: no limit
    std::size_t perClient = 0;  // tasks posted with one client's name at once; 0: no limit
    std::size_t allPerClient = 0;  // any tasks of one client at once, running or waiting; 0: no limit
    // Tasks of one client posted as `shared` running at once; its others wait their turn (not
    // refused). 0: no limit.
    std::size_t runningPerClient = 0;
  };

  // At least one worker; `queueLimit` tasks may wait beyond those running.
  BoundedWorkerPool(std::size_t workers, std::size_t queueLimit);
  BoundedWorkerPool(std::size_t workers, std::size_t queueLimit, Shares shares);
  ~BoundedWorkerPool();
  BoundedWorkerPool(const BoundedWorkerPool&) = delete;
  BoundedWorkerPool& operator=(const BoundedWorkerPool&) = delete;

  // False, leaving `task` and `released` unrun, when the pool is full or shut down, or
  // when `client` (not empty) or all clients together have their shares taken. A task
  // taken runs `released` after it on the same worker, but not when shutdown() drops it
  // unrun. `readsBody` false: the task of `client` takes turns and counts against
  // `allPerClient` only, not against the shares of tasks that read a body.
  // `shared` tasks of a client count against Shares::runningPerClient.
  bool tryPost(std::function<void()> task, std::function<void()> released = {}, std::string client = {},
               bool readsBody = true, bool shared = false);
  void shutdown();

  // Called by a running task once its work is done and only sending what it made remains
  // (an answer): from then on the task no longer counts against the limit nor against its
  // client's share, so the client that gets the answer can be taken at once for its next
  // request, however late this worker gets to run again. Does nothing outside a task, or a
  // second time.
  static void leaveCount();

  std::size_t running() const;
  std::size_t queued() const;

 private:
  struct Task {
    std::function<void()> run, released;
    std::string client;
    bool readsBody = false;  // counts against the shares of tasks that read a body
    bool shared = false;     // counts against runningPerClient
  };

  void work();
  // Under mutex_: the task no longer counts.
  void uncount(const Task& task, bool wasRunning);
  // Under mutex_: whether the next task of `client` may run now, and whether any may.
  bool mayRun(const std::string& client) const;
  bool runnable() const;
  // Under mutex_: the next task in turn whose client may run one more, taken off its
  // client's queue; runnable() holds.
  Task nextInTurn();

  const std::size_t workers_;
  const std::size_t queueLimit_;
  const Shares shares_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::map<std::string, std::deque<Task>> tasks_;  // waiting, by client ("": posted without one)
  std::deque<std::string> turns_;                  // the clients with tasks waiting, next first
  std::size_t waiting_ = 0;
  std::vector<std::thread> threads_;
  std::size_t running_ = 0;
  std::size_t clientTasks_ = 0;                    // taken with a body to read, running or waiting
  std::map<std::string, std::size_t> perClient_;  // the same, by client (none at zero)
  std::map<std::string, std::size_t> allTaken_;   // any tasks of a client, running or waiting
  std::map<std::string, std::size_t> runningByClient_;  // shared tasks of a client running (none at zero)
  bool shuttingDown_ = false;
};

}  // namespace kwlserver
