#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "tests/support/TestEnvironment.h"

using namespace foundation;
using namespace std::chrono_literals;

class RunLoopTest : public kwltest::FoundationTest {};

TEST_F(RunLoopTest, ManualClockFiresTimersAndAfterInDueOrder) {
  std::vector<std::string> log;
  auto heartbeat = Timer::scheduledSeconds(10, true, [&](Timer&) { log.push_back("beat"); });
  after(seconds(15), [&] { log.push_back("after15"); });
  auto once = Timer::scheduledSeconds(5, false, [&](Timer&) { log.push_back("once5"); });

  advanceSeconds(4.9);
  EXPECT_TRUE(log.empty());
  advanceSeconds(5.0);
  EXPECT_EQ(log, (std::vector<std::string>{"once5"}));
  advanceSeconds(0.1);
  EXPECT_EQ(log, (std::vector<std::string>{"once5", "beat"}));
  EXPECT_FALSE(once->isValid());
  advanceSeconds(25);
  EXPECT_EQ(log, (std::vector<std::string>{"once5", "beat", "after15", "beat", "beat"}));
  heartbeat->invalidate();
  advanceSeconds(100);
  EXPECT_EQ(log.size(), 5u);
}

TEST_F(RunLoopTest, EachTimerSeesItsOwnInstant) {
  std::vector<double> at;
  const auto start = clock().now();
  auto t = Timer::scheduledSeconds(1, true, [&](Timer&) { at.push_back(toSeconds(clock().now() - start)); });
  advanceSeconds(3.5);
  EXPECT_EQ(at, (std::vector<double>{1, 2, 3}));
  t->invalidate();
}

TEST_F(RunLoopTest, InvalidateFireAndFireDate) {
  int fired = 0;
  auto t = Timer::scheduledSeconds(2, true, [&](Timer&) { ++fired; });
  t->fire();  // fires now, keeps its schedule
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(t->isValid());
  t->setFireDate(Timer::distantFuture());  // parked
  advanceSeconds(60);
  EXPECT_EQ(fired, 1);
  t->setFireDate(clock().now() + seconds(1));
  advanceSeconds(1);
  EXPECT_EQ(fired, 2);
  t->invalidate();
  EXPECT_FALSE(t->isValid());
  t->fire();
  EXPECT_EQ(fired, 2);

  int oneShot = 0;
  auto o = Timer::scheduledSeconds(1, false, [&](Timer&) { ++oneShot; });
  o->fire();
  EXPECT_FALSE(o->isValid());
  advanceSeconds(5);
  EXPECT_EQ(oneShot, 1);
}

TEST_F(RunLoopTest, DefaultModeTimersWaitWhileTrackingCommonModeFire) {
  int defaults = 0, commons = 0, afters = 0;
  auto d = Timer::scheduledSeconds(1, true, [&](Timer&) { ++defaults; }, RunLoopMode::Default);
  auto c = Timer::scheduledSeconds(1, true, [&](Timer&) { ++commons; }, RunLoopMode::Common);
  after(seconds(1.5), [&] { ++afters; });

  RunLoop::main().pushMode(RunLoopMode::Tracking);
  advanceSeconds(3);
  EXPECT_EQ(defaults, 0);
  EXPECT_EQ(commons, 3);
  EXPECT_EQ(afters, 1);
  RunLoop::main().popMode();
  advanceSeconds(0);  // back in the default mode: the overdue timer fires once
  EXPECT_EQ(defaults, 1);
  advanceSeconds(1);
  EXPECT_EQ(defaults, 2);
  d->invalidate();
  c->invalidate();
}

TEST_F(RunLoopTest, TimerActionMayScheduleMoreWork) {
  std::vector<int> order;
  after(seconds(1), [&] {
    order.push_back(1);
    after(seconds(1), [&] { order.push_back(3); });
    mainQueue().async([&] { order.push_back(2); });
  });
  advanceSeconds(2);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(DispatchQueueTest, SerialQueueRunsInOrderOnItsOwnNamedThreadAndReturnsToMain) {
  SerialQueue queue("com.qtx.qtx.ping");
  std::vector<int> seen;
  std::atomic<bool> offMain{true};
  std::string name;
  for (int i = 0; i < 50; ++i) {
    queue.async([&, i] {
      if (RunLoop::isMainThread()) offMain = false;
      seen.push_back(i);
      if (i == 49) {
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name = buf;
      }
    });
  }
  std::atomic<bool> backOnMain{false};
  queue.async([&] { mainQueue().async([&] { backOnMain = RunLoop::isMainThread(); }); });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return backOnMain.load(); }));
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(offMain);
  EXPECT_EQ(name, "com.qtx.qtx.pin");  // Linux keeps 15 characters

  int value = 0;
  queue.sync([&] { value = 7; });
  EXPECT_EQ(value, 7);
}

TEST(DispatchQueueTest, QueueReleasedByItsOwnTaskFinishesWhatIsPostedAndEnds) {
  // Held only by its tasks, as a stage holds the queue it delivers on: the last task lets
  // it go on the queue's own thread, which cannot join itself.
  auto queue = std::make_shared<SerialQueue>("released");
  std::atomic<int> ran{0};
  std::atomic<bool> afterRelease{false}, releasedByMain{false};
  queue->async([&ran, &releasedByMain, held = queue]() mutable {
    ++ran;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!releasedByMain.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    held.reset();  // the last reference
  });
  queue->async([&ran, &afterRelease] {
    ++ran;
    afterRelease = true;
  });
  std::weak_ptr<SerialQueue> weak = queue;
  queue.reset();
  releasedByMain = true;
  ASSERT_TRUE(kwltest::pumpUntil([&] { return afterRelease.load() && weak.expired(); }));
  EXPECT_EQ(ran.load(), 2);
}

TEST(DispatchQueueTest, GlobalQueueRunsConcurrentlyAndOnceRunsOnce) {
  std::atomic<int> done{0};
  OnceFlag flag;
  std::atomic<int> onceCount{0};
  for (int i = 0; i < 16; ++i) {
    globalQueue().async([&] {
      once(flag, [&] { ++onceCount; });
      ++done;
    });
  }
  ASSERT_TRUE(kwltest::pumpUntil([&] { return done == 16; }));
  EXPECT_EQ(onceCount, 1);
}

TEST(RunLoopRealTimeTest, RunUntilWaitsForWorkFromOtherThreadsAndGivesUp) {
  std::atomic<bool> flag{false};
  std::thread t([&] { mainQueue().async([&] { flag = true; }); });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return flag.load(); }, 5s));
  t.join();
  EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 20ms));
}

TEST(RunLoopRealTimeTest, FdSourceDeliversReadiness) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  auto id = RunLoop::main().addFd(fds[0], POLLIN, [&](short) {
    char c;
    if (read(fds[0], &c, 1) == 1) got += c;
  });
  std::thread t([&] { [[maybe_unused]] auto n = write(fds[1], "x", 1); });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return got == "x"; }, 5s));
  t.join();
  RunLoop::main().removeFd(id);
  close(fds[0]);
  close(fds[1]);
}

// The loop is woken only while it waits, so a task posted at any moment around the start
// of a wait must still end that wait. Each task is posted as soon as the one before has
// run, which lands posts while the loop finishes a task, looks for more and starts to
// wait. A lost wake-up leaves the loop in its minute-long wait: the poster notices that
// nothing ran for ten seconds, records the stall and frees the loop.
TEST(RunLoopRealTimeTest, TaskPostedFromAnotherThreadEndsAWaitAtAnyMoment) {
  constexpr int kTasks = 3000;
  RunLoop loop("ping");
  std::atomic<int> ran{0};
  std::atomic<bool> stalled{false};
  std::thread poster([&] {
    for (int i = 0; i < kTasks && !stalled; ++i) {
      const auto giveUp = std::chrono::steady_clock::now() + 10s;
      while (ran.load() < i && !stalled) {
        if (std::chrono::steady_clock::now() > giveUp) {
          stalled = true;
          loop.wake();
        }
        std::this_thread::yield();
      }
      if (!stalled) loop.async([&] { ran.fetch_add(1); });
    }
  });
  while (ran.load() < kTasks && !stalled) loop.runOnce(60s);
  poster.join();
  EXPECT_FALSE(stalled.load());
  EXPECT_EQ(ran.load(), kTasks);
}

// A host waiting in its own event system (a window system's queue) is woken by work
// posted from another thread, once per wait; with work already posted it is told not to
// wait at all, and outside such a wait posting calls nothing.
TEST(RunLoopRealTimeTest, OutsideWaitIsEndedByWorkPostedFromAnotherThread) {
  RunLoop loop("outside");
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  loop.setOutsideWaker([&] {
    std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_all();
  });
  loop.async([] {});
  EXPECT_FALSE(loop.beginOutsideWait());
  loop.runOnce(0ms);

  ASSERT_TRUE(loop.beginOutsideWait());
  int ran = 0;
  std::thread poster([&] {
    loop.async([&] { ++ran; });
    loop.async([&] { ++ran; });
  });
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(woken.wait_for(lock, 10s, [&] { return wakes > 0; }));
  }
  poster.join();
  loop.endOutsideWait();
  loop.runOnce(0ms);
  EXPECT_EQ(ran, 2);
  loop.async([] {});
  std::lock_guard lock(mutex);
  EXPECT_EQ(wakes, 1);
}

TEST_F(RunLoopTest, AnEndedTimersBlockMayUseItsLoopWhenLetGo) {
  // What a timer's block holds may be destroyed with the timer and then post to the loop (a
  // screen whose destructor cancels a request on it): the loop lets its ended timers go
  // outside its lock, or this run would deadlock.
  struct PostsWhenGone {
    bool* ran;
    ~PostsWhenGone() {
      RunLoop::main().async([ran = ran] { *ran = true; });
    }
  };
  bool ran = false;
  after(seconds(1), [guard = std::make_shared<PostsWhenGone>(&ran)] {});
  advanceSeconds(1);
  advanceSeconds(1);
  RunLoop::main().runOnce(Duration::zero());
  EXPECT_TRUE(ran);
}
