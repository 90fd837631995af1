// One host's ping run: its schedule under the manual clock, its time-out against an address
// that does not answer, and runs on a worker queue stopped from the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "network/KWLSondwell.h"
#include "network/Sondwell.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "tests/network/IcmpTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {

struct ReplyLog : KWLSondwellDelegate {
  std::mutex mutex;
  std::vector<SondwellSummary> replies;
  void sondwellDidReceiveReplyWithSummary(Sondwell& pinger, const SondwellSummary& summary) override {
    std::lock_guard lock(mutex);
    EXPECT_EQ(pinger.hostName(), summary.host);
    replies.push_back(summary);
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return replies.size();
  }
};

// TEST-NET-2: routed nowhere, so no echo reply comes back (the send may also fail outright).
constexpr const char* kSilentHost = "198.51.100.7";

}  // namespace

class KWLSondwellClockTest : public kwltest::FoundationTest {};

TEST_F(KWLSondwellClockTest, SendsOncePerSecondAndStopsFiveSecondsAfterTheStart) {
  KWL_REQUIRE_ICMP(AF_INET);
  auto log = std::make_shared<ReplyLog>();
  auto sondwell = KWLSondwell::create();
  sondwell->setDelegate(log);
  sondwell->setForceIPv4(true);
  int ended = 0;
  sondwell->startWithHostName("127.0.0.1", [&] { ++ended; });
  EXPECT_TRUE(sondwell->isPinging());

  for (std::size_t second = 0; second < 5; ++second) {
    ASSERT_TRUE(kwltest::pumpUntil([&] { return log->count() == second + 1; })) << "second " << second;
    EXPECT_TRUE(sondwell->isPinging());
    kwltest::drainMainQueue();
    EXPECT_EQ(log->count(), second + 1) << "one request per second";
    advanceSeconds(1.0);
  }
  // At the 5 s mark the run has ended; a request sent in the same instant may not be answered.
  EXPECT_FALSE(sondwell->isPinging());
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(sondwell->pinger(), nullptr);
  kwltest::drainMainQueue();
  EXPECT_GE(log->count(), 5u);
  EXPECT_LE(log->count(), 6u);
  std::lock_guard lock(log->mutex);
  for (std::size_t i = 0; i < log->replies.size(); ++i) EXPECT_EQ(log->replies[i].sequenceNumber, i);
}

TEST_F(KWLSondwellClockTest, AnUnresolvableHostEndsTheRunAtOnce) {
  auto log = std::make_shared<ReplyLog>();
  auto sondwell = KWLSondwell::create();
  sondwell->setDelegate(log);
  int ended = 0;
  sondwell->startWithHostName("x.invalid", [&] { ++ended; });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return ended == 1; }));
  EXPECT_FALSE(sondwell->isPinging());
  EXPECT_EQ(log->count(), 0u);
}

TEST(KWLSondwellTest, AHostThatDoesNotAnswerTimesOutWithoutSamples) {
  KWL_REQUIRE_ICMP(AF_INET);
  auto log = std::make_shared<ReplyLog>();
  auto sondwell = KWLSondwell::create();
  sondwell->setDelegate(log);
  sondwell->setRunDuration(std::chrono::milliseconds(300));
  sondwell->setSendInterval(std::chrono::milliseconds(50));
  bool ended = false;
  sondwell->startWithHostName(kSilentHost, [&] { ended = true; });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return ended; }, std::chrono::seconds(5)));
  EXPECT_FALSE(sondwell->isPinging());
  EXPECT_EQ(log->count(), 0u);
}

TEST(KWLSondwellTest, BlockingRunOnAWorkerQueueAndStopFromTheMainThread) {
  KWL_REQUIRE_ICMP(AF_INET6);
  foundation::SerialQueue queue("com.qtx.sondwell");
  auto log = std::make_shared<ReplyLog>();

  auto shortRun = KWLSondwell::create();
  shortRun->setDelegate(log);
  shortRun->setForceIPv6(true);
  shortRun->setRunDuration(std::chrono::milliseconds(400));
  shortRun->setSendInterval(std::chrono::milliseconds(100));
  std::atomic<bool> returned{false};
  queue.async([&] {
    shortRun->runWithHostName("::1");
    returned = true;
  });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return returned.load(); }));
  EXPECT_GE(log->count(), 3u);
  EXPECT_FALSE(shortRun->isPinging());

  // A five-second run stopped from here ends on its own thread at once.
  auto longRun = KWLSondwell::create();
  longRun->setDelegate(log);
  std::atomic<bool> longReturned{false};
  queue.async([&] {
    longRun->runWithHostName("127.0.0.1");
    longReturned = true;
  });
  const auto before = log->count();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return log->count() > before; }));
  longRun->stop();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return longReturned.load(); }, std::chrono::seconds(2)));
  EXPECT_FALSE(longRun->isPinging());

  // A run stopped before it starts ends as soon as it starts.
  auto stoppedEarly = KWLSondwell::create();
  stoppedEarly->stop();
  std::atomic<bool> earlyReturned{false};
  queue.async([&] {
    stoppedEarly->runWithHostName("127.0.0.1");
    earlyReturned = true;
  });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return earlyReturned.load(); }, std::chrono::seconds(2)));
}
