// The publish statistics and their ping record.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "streaming/KWLNewRelicRecorderEvent.h"
#include "streaming/KWLRecorderStatistics.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Answers at once, inside the call: two replies of 12.5 and 20 ms, given in seconds, with no
// network involved.
class FakePinger : public KWLPinger {
 public:
  void runWithHostName(const std::string& address, KWLPingFamily family,
                       const std::function<void(const KWLPingSummary&)>& onReply) override {
    {
      // The lock covers only the two fields and is dropped before the replies, so onReply runs
      // without it.
      std::lock_guard lock(mutex);
      pinged = address;
      pingedFamily = family;
    }
    onReply({0.0125});
    onReply({0.020});
    // Set last, so whoever sees `done` knows both replies were handed over. The statistics may
    // still store them later, which is why the tests also wait for rttArray().
    done = true;
  }
  std::mutex mutex;
  std::string pinged;
  KWLPingFamily pingedFamily = KWLPingFamily::Unknown;
  std::atomic<bool> done{false};
};

KWLRecorderStatisticsServices testServices(std::shared_ptr<KWLPinger> pinger) {
  // Starts from the defaults and replaces what depends on the user, the device or the network, so
  // the records can be compared with fixed values.
  auto s = KWLRecorderStatisticsServices::defaults();
  s.currentUserId = [] { return std::optional<std::string>("42"); };
  s.platformString = [] { return std::string("TestDevice1,1"); };
  s.getDNSIPs = [] { return std::vector<std::string>{"10.0.0.53"}; };
  s.parseIPV6Network = [](const std::string&, int) { return std::optional<std::string>(); };
  // Hands out the same pinger on every call, so a test can inspect the one the collection used.
  s.makePinger = [pinger] { return pinger; };
  return s;
}

TEST(RecorderStatistics, StreamIdAndHostFromThePushUrl) {
  struct Row {
    const char* url;
    const char* host;
    // An id is found only when the first path part is "live" or "broadcast": /app/abc has none,
    // and neither has /app/live/abc, where "live" comes second. Login, port, query and the
    // brackets of an IPv6 address are left out of the results.
    std::optional<std::string> streamId;
  } rows[] = {
      {"rtmp://push.example.net/live/abc", "push.example.net", "abc"},
      {"rtmp://user:pw@push.example.net:1935/broadcast/xyz?token=1", "push.example.net", "xyz"},
      {"rtmp://push.example.net/app/abc", "push.example.net", std::nullopt},
      {"rtmp://10.1.2.3/app/live/abc", "10.1.2.3", std::nullopt},
      {"rtmp://[::1]:1935/live/k", "::1", "k"},
  };
  for (const auto& r : rows) {
    KWLRecorderStatistics s(r.url, testServices(std::make_shared<KWLNoPinger>()));
    EXPECT_EQ(s.hostURLString(), r.host) << r.url;
    EXPECT_EQ(s.streamID(), r.streamId) << r.url;
    const auto record = s.recorderKeyValues();
    // A missing id leaves the key out of the record altogether; it is not stored as null.
    EXPECT_EQ(record.contains("stream_id"), r.streamId.has_value()) << r.url;
  }
}

TEST(RecorderStatistics, NetworkTypeByReachabilityStatus) {
  EXPECT_EQ(KWLRecorderStatistics::networkTypeForStatus(2), "wifi");
  EXPECT_EQ(KWLRecorderStatistics::networkTypeForStatus(1), "3G/4G");
  EXPECT_EQ(KWLRecorderStatistics::networkTypeForStatus(0), "unknow");
  // An unknown status gives no value, which differs from status 0 and its text.
  EXPECT_EQ(KWLRecorderStatistics::networkTypeForStatus(7), std::nullopt);
}

TEST(RecorderStatistics, PingsAnAddressHostDirectlyAndRecordsRoundTrips) {
  auto pinger = std::make_shared<FakePinger>();
  auto stats = std::make_shared<KWLRecorderStatistics>("rtmp://127.0.0.1:1935/live/k", testServices(pinger));
  stats->startCollectInfo();
  // The collection runs on another thread, so the test pumps until the pinger has finished and
  // then until both replies are stored.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return pinger->done.load(); }));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return stats->rttArray().size() == 2; }));
  {
    std::lock_guard lock(pinger->mutex);
    EXPECT_EQ(pinger->pinged, "127.0.0.1");
    EXPECT_EQ(pinger->pingedFamily, KWLPingFamily::IPv4);
  }
  const auto r = stats->recorderKeyValues();
  EXPECT_EQ(r["stream_host"], "127.0.0.1");
  ASSERT_TRUE(r["ping_cdn_data"].is_array());
  // Replies arrive in seconds and are recorded in milliseconds: 0.0125 * 1000 = 12.5.
  EXPECT_DOUBLE_EQ(r["ping_cdn_data"][0].get<double>(), 12.5);
  EXPECT_EQ(r["dns"], nlohmann::json::array({"10.0.0.53"}));
  EXPECT_EQ(r["user_id"], "42");
  EXPECT_EQ(r["model_name"], "TestDevice1,1");
  EXPECT_EQ(r["link_state"], true);
  EXPECT_FALSE(r.contains("network"));  // no reachability report yet
  EXPECT_FALSE(r.contains("extern_ip"));
}

TEST(RecorderStatistics, UnresolvedHostLeavesHostAndRoundTripsOut) {
  auto pinger = std::make_shared<FakePinger>();
  // The top-level name "invalid" is reserved and never resolves, so the lookup fails on any
  // network.
  auto stats = std::make_shared<KWLRecorderStatistics>("rtmp://push.invalid/live/k", testServices(pinger));
  stats->startCollectInfo();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return stats->recorderKeyValues().contains("dns"); }));
  const auto r = stats->recorderKeyValues();
  EXPECT_FALSE(r.contains("stream_host"));
  EXPECT_FALSE(r.contains("ping_cdn_data"));
  // Without an address the pinger is not run at all.
  EXPECT_FALSE(pinger->done.load());
}

// A pinger that holds its queue until released (or 5 s pass, as a real run does).
class HeldPinger : public KWLPinger {
 public:
  void runWithHostName(const std::string&, KWLPingFamily,
                       const std::function<void(const KWLPingSummary&)>& onReply) override {
    std::unique_lock lock(mutex);
    running = true;
    // Waiting gives up the mutex, so letGo() and isRunning() can take it meanwhile. Because of the
    // predicate, a release that came before the wait is not lost and a spurious wake-up does not
    // end it.
    released.wait_for(lock, std::chrono::seconds(5), [&] { return release; });
    // The mutex is held again here, so the callback must not call isRunning() or letGo(), which
    // would block on it.
    onReply({0.010});
    running = false;
    // Counted last, after the reply was delivered and `running` cleared.
    ++runs;
  }
  void letGo() {
    std::lock_guard lock(mutex);
    release = true;
    released.notify_all();
  }
  bool isRunning() {
    std::lock_guard lock(mutex);
    return running;
  }
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  bool running = false;
  std::atomic<int> runs{0};
};

// The threads of this process with the given name.
int threadsNamed(const std::string& name) {
  int n = 0;
  // Linux lists one directory per thread here, with the thread's name in "comm". A thread that
  // ends during the walk leaves `text` empty and is not counted.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string text;
    std::getline(comm, text);
    n += text == name;
  }
  return n;
}

TEST(RecorderStatistics, RoundTripsStayOutUntilTheFirstReplyAndLettingGoNeverWaitsForTheCollection) {
  auto pinger = std::make_shared<HeldPinger>();
  auto stats = std::make_shared<KWLRecorderStatistics>("rtmp://127.0.0.1:1935/live/k", testServices(pinger));
  stats->startCollectInfo();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return pinger->isRunning(); }));
  // Taken while the pinger is held: the host is already known, but without a reply the round trips
  // are left out, not given as an empty list.
  const auto record = stats->recorderKeyValues();
  EXPECT_EQ(record["stream_host"], "127.0.0.1");
  EXPECT_FALSE(record.contains("ping_cdn_data")) << "no reply yet";

  // The last owner lets go on the main thread while the pinger still holds the queue.
  stats.reset();
  // Had reset() waited for the collection, the pinger would have run out its 5 s and cleared
  // `running` by now.
  EXPECT_TRUE(pinger->isRunning()) << "letting go waited for the collection";
  pinger->letGo();
  // The reply arrives after the statistics' last owner has let go, so the callback has to cope
  // with that.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return pinger->runs == 1; }));
}

TEST(RecorderStatistics, FinishedCollectionsLeaveNoThreadBehind) {
  auto pinger = std::make_shared<FakePinger>();
  auto stats = std::make_shared<KWLRecorderStatistics>("rtmp://127.0.0.1:1935/live/k", testServices(pinger));
  for (int i = 0; i < 3; ++i) stats->startCollectInfo();
  // Three collections with two replies each make 6; the results add up and a new start does not
  // clear them.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return stats->rttArray().size() == 6; }));
  // A thread ends some time after its last reply, hence the pumping. The name must be spelled
  // exactly as the thread's own, or the count would be 0 and prove nothing.
  EXPECT_TRUE(kwltest::pumpUntil([&] { return threadsNamed("ping.qeueu") == 0; }))
      << threadsNamed("ping.qeueu") << " idle collection threads";
}

TEST(RecorderStatistics, UploadSpeedEvery200thPacketAndDropRatio) {
  // Time moves only by advanceSeconds(), which makes the speed below exact.
  kwltest::ManualClockScope clock;
  std::int64_t reportedDrops = -1;
  auto services = testServices(std::make_shared<KWLNoPinger>());
  services.setTotalDropFrameCount = [&](std::int64_t n) { reportedDrops = n; };
  KWLRecorderStatistics s("rtmp://h/live/k", services);
  // With no video packets yet the ratio is 0, not the result of a division by zero.
  EXPECT_EQ(s.recorderKeyValues()["drop_frame_ratio"], 0.0);
  clock.advanceSeconds(2);
  // Ignored means not counted either: otherwise the 199 packets that follow would reach 200 and
  // the speed would no longer be 0.
  s.updateSendPacket(-5, 1);  // ignored
  for (int i = 0; i < 199; ++i) s.updateSendPacket(1280, i % 2);
  EXPECT_EQ(s.recorderKeyValues()["network_speed"], 0);
  s.updateSendPacket(1280, 1);
  // 200 x 1,280 bytes in 2 s = 128,000 B/s = 1,000 kilobits (of 1,024 bits) per second.
  EXPECT_EQ(s.recorderKeyValues()["network_speed"], 1000);
  for (int i = 0; i < 10; ++i) s.increaseVideoPacket();
  for (int i = 0; i < 3; ++i) s.increaseDropFrame();
  s.updateLostPacket(7, 2);
  const auto r = s.recorderKeyValues();
  // Drops are divided by the video packets alone: 3 / 10 = 0.3, not 3 / 13.
  EXPECT_DOUBLE_EQ(r["drop_frame_ratio"].get<double>(), 0.3);
  EXPECT_EQ(r["drop_frame_count"], 3);
  EXPECT_EQ(r["total_lost_packets"], 7);
  EXPECT_EQ(r["continuous_lost_packets"], 2);
  // The service receives the running total, not a step of 1 for each drop.
  EXPECT_EQ(reportedDrops, 3);
  EXPECT_TRUE(r["timestamp"].is_string());
}

TEST(NewRelicRecorderEvent, BuildsTheEventText) {
  // The number selects the text, and extra text is appended after a comma. 9 has no text of its
  // own and gives the general one.
  EXPECT_EQ(KWLNewRelicRecorderEvent::sendEvent(0, std::nullopt)["event_info"], "Create Broadcast");
  EXPECT_EQ(KWLNewRelicRecorderEvent::sendEvent(7, "x")["event_info"], "Broadcast Wifi to 3G/4G,x");
  EXPECT_EQ(KWLNewRelicRecorderEvent::sendEvent(9, std::nullopt)["event_info"], "Broadcast other");
}

}  // namespace
