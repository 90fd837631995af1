// The bounded pool of the HTTP front: the limit holds (a task beyond the workers and the
// queue is refused and never runs), a task's `released` step finds the task's slot free
// (the front hands a connection back from there, so its next request is never refused
// for a worker that has already answered), and tasks posted for clients stay within each
// client's share and the share of all, freed as soon as a task has answered; a client's tasks
// beyond its running share wait while other clients' run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <algorithm>
#include <future>
#include <mutex>

#include "server/http/BoundedWorkerPool.h"
#include "tests/support/TestEnvironment.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using kwlserver::BoundedWorkerPool;

TEST(BoundedWorkerPoolTest, ATaskBeyondTheLimitIsRefusedAndNeverRuns) {
  BoundedWorkerPool pool(1, 1);
  std::promise<void> started, go;
  auto goSignal = go.get_future().share();
  ASSERT_TRUE(pool.tryPost([&] {
    started.set_value();
    goSignal.wait();
  }));
  ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
  std::promise<void> queuedRan;
  ASSERT_TRUE(pool.tryPost([&] { queuedRan.set_value(); })) << "one may wait";
  std::atomic<bool> refusedRan{false}, refusedReleased{false};
  EXPECT_FALSE(pool.tryPost([&] { refusedRan = true; }, [&] { refusedReleased = true; }));
  go.set_value();
  ASSERT_EQ(queuedRan.get_future().wait_for(10s), std::future_status::ready);
  pool.shutdown();
  EXPECT_FALSE(refusedRan);
  EXPECT_FALSE(refusedReleased);
  EXPECT_FALSE(pool.tryPost([] {})) << "nothing is taken after shutdown";
}

TEST(BoundedWorkerPoolTest, ATaskPostedFromReleasedFindsTheSlotFree) {
  // One worker and no queue: posted from inside the running task, the next one would be
  // refused; from `released` it is taken, every time.
  BoundedWorkerPool pool(1, 0);
  constexpr int kChain = 50;
  std::atomic<int> ran{0}, refused{0};
  std::promise<void> done;
  std::function<void()> released = [&] {
    if (pool.running() != 0) ++refused;
    if (ran.load() == kChain) {
      done.set_value();
    } else if (!pool.tryPost([&] { ++ran; }, released)) {
      ++refused;
      done.set_value();
    }
  };
  ASSERT_TRUE(pool.tryPost([&] { ++ran; }, released));
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(ran.load(), kChain);
}

TEST(BoundedWorkerPoolTest, ATaskThatHasAnsweredNoLongerCountsWhileItsWorkerLingers) {
  // One worker and no queue. The running task has made its answer and said so; its worker
  // is then slow to get back (the answer on its way out): the client's next request is
  // taken, waits for the worker, and the limit still refuses a third.
  BoundedWorkerPool pool(1, 0);
  std::promise<void> answered, linger;
  auto lingerSignal = linger.get_future().share();
  ASSERT_TRUE(pool.tryPost([&] {
    BoundedWorkerPool::leaveCount();
    BoundedWorkerPool::leaveCount();  // a second call changes nothing
    answered.set_value();
    lingerSignal.wait();
  }));
  ASSERT_EQ(answered.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(pool.running(), 0u);
  std::promise<void> nextRan;
  EXPECT_TRUE(pool.tryPost([&] { nextRan.set_value(); })) << "the next request after an answer is taken";
  EXPECT_FALSE(pool.tryPost([] {})) << "the limit still holds";
  linger.set_value();
  ASSERT_EQ(nextRan.get_future().wait_for(10s), std::future_status::ready);
  BoundedWorkerPool::leaveCount();  // outside a task: nothing
  pool.shutdown();
  EXPECT_EQ(pool.running(), 0u);
}

TEST(BoundedWorkerPoolTest, TasksOfClientsStayWithinTheirShares) {
  // Four workers and four waiting; of tasks posted for clients, two at once, one a client.
  BoundedWorkerPool pool(4, 4, {2, 1});
  std::promise<void> go;
  auto goSignal = go.get_future().share();
  std::atomic<int> ran{0};
  const auto hold = [&] {
    goSignal.wait();
    ++ran;
  };
  std::promise<void> answered, linger;
  auto lingerSignal = linger.get_future().share();
  ASSERT_TRUE(pool.tryPost(
      [&] {
        BoundedWorkerPool::leaveCount();
        answered.set_value();
        lingerSignal.wait();
      },
      {}, "10.0.0.1"));
  ASSERT_EQ(answered.get_future().wait_for(10s), std::future_status::ready);
  // That one has answered: its client's share and the share of all are free again.
  const struct {
    const char* client;
    bool taken;
  } rows[] = {
      {"10.0.0.1", true},  {"10.0.0.1", false},  // one per client
      {"10.0.0.2", true},  {"10.0.0.3", false},  // two of all clients
      {"", true},          {"", true},           // tasks of no client count against the pool only
      {"10.0.0.3", false},
  };
  int taken = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.client);
    EXPECT_EQ(pool.tryPost(hold, {}, r.client), r.taken);
    taken += r.taken;
  }
  go.set_value();
  linger.set_value();
  // Once they are done, a client's task is taken again.
  std::promise<void> later;
  // A task counts until its worker is back from it, a little after its last line ran.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return ran.load() == taken && pool.running() == 0; }));
  EXPECT_TRUE(pool.tryPost([&] { later.set_value(); }, {}, "10.0.0.3"));
  ASSERT_EQ(later.get_future().wait_for(10s), std::future_status::ready);
  pool.shutdown();
}


TEST(BoundedWorkerPoolTest, ClientsTakeTurnsAndNoneTakesMoreThanItsShareOfAll) {
  // One worker, six waiting; any client at most four tasks at once.
  BoundedWorkerPool pool(1, 6, {0, 0, 4});
  std::promise<void> go;
  auto goSignal = go.get_future().share();
  std::mutex mutex;
  std::vector<std::string> order;
  const auto task = [&](std::string name) {
    return [&, name] {
      goSignal.wait();
      std::lock_guard lock(mutex);
      order.push_back(name);
    };
  };
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(pool.tryPost(task("a" + std::to_string(i)), {}, "10.0.0.1", false)) << i;
  }
  EXPECT_FALSE(pool.tryPost(task("a5"), {}, "10.0.0.1", false)) << "beyond the client's share of all";
  EXPECT_TRUE(pool.tryPost(task("b1"), {}, "10.0.0.2", false)) << "another client is taken";
  go.set_value();
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    std::lock_guard lock(mutex);
    return order.size() == 5;
  }));
  // a1 ran first; then a2 in a's turn and b1 in b's, before a's other waiting tasks.
  const auto b = std::find(order.begin(), order.end(), "b1") - order.begin();
  EXPECT_LE(b, 2) << "b1 waited behind more than one task of a's per worker";
  EXPECT_TRUE(pool.tryPost([] {}, {}, "10.0.0.1", false)) << "a's tasks done, its share is free";
  pool.shutdown();
}

TEST(BoundedWorkerPoolTest, OneClientRunsAtMostItsRunningShareAndItsOtherTasksWaitNotRefused) {
  // Four workers, any client at most two running at once.
  BoundedWorkerPool::Shares shares;
  shares.runningPerClient = 2;
  BoundedWorkerPool pool(4, 16, shares);
  std::promise<void> go;
  auto goSignal = go.get_future().share();
  // The waiting tasks are let go however the test ends, so that the pool can stop.
  struct LetGo {
    std::promise<void>& go;
    bool done = false;
    void now() {
      if (!done) go.set_value();
      done = true;
    }
    ~LetGo() { now(); }
  } letGo{go};
  std::atomic<int> runningA{0}, mostA{0}, doneA{0}, doneB{0};
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(pool.tryPost(
        [&] {
          const int now = ++runningA;
          int most = mostA.load();
          while (now > most && !mostA.compare_exchange_weak(most, now)) {
          }
          goSignal.wait();
          --runningA;
          ++doneA;
        },
        {}, "10.0.0.1", false, true))
        << "a client's tasks beyond its running share wait";
  }
  ASSERT_TRUE(kwltest::pumpUntil([&] { return pool.running() == 2; }));
  // Another client's task runs on a free worker while a's wait.
  ASSERT_TRUE(pool.tryPost([&] { ++doneB; }, {}, "10.0.0.2", false, true));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return doneB == 1; }));
  EXPECT_EQ(doneA, 0);
  letGo.now();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return doneA == 8; }));
  EXPECT_EQ(mostA, 2);
  pool.shutdown();
}

}  // namespace
}  // namespace servertest
