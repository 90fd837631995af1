// The adaptive bit-rate rules, the manager on a real local TCP connection with its target
// reaching the H.264 encoder, and the upload speed test against a real server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "streaming/encoders/H264HwEncoderImpl.h"
#include "streaming/publisher/RTAdaptiveBitrateManager.h"
#include "streaming/publisher/RTMPUploadSpeedTester.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/RtmpServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using State = RTAdaptiveBitrateManager::State;

TEST(AdaptiveBitrate, StepsTheTargetByTheRules) {
  // Every row starts from a measured connection: the previous tick 250 ms ago at 1,000,000
  // bytes sent. A window of 100,000 bytes gives a threshold of 10,000.
  struct Row {
    const char* what;
    std::uint32_t target;
    std::uint64_t maximum;
    std::uint64_t bandwidthKbps;
    std::int64_t freeWindow;
    std::int64_t decreaseCountdown, increaseCountdown;
    std::uint64_t sentSince;  // bytes sent in the 250 ms of this tick
    std::uint64_t inFlight;   // sent and not yet acknowledged
    std::uint32_t expected;
    std::int64_t decreaseAfter, increaseAfter;
  } rows[] = {
      // 15,750 bytes in 250 ms: 504 kb/s, which keeps the smoothed 500.
      {"10th tick, window short: 70 % of the bandwidth", 1000000, 2000000, 500, 0, 1, 41, 15750, 100000, 350000, 10, 50},
      {"congested but the target is at a tenth of the maximum: it stays", 100000, 2000000, 500, 0, 1, 41, 15750, 100000,
       100000, 10, 50},
      {"window short before the 10th tick: no decision", 1000000, 2000000, 500, 0, 5, 41, 15750, 100000, 1000000, 4,
       40},
      {"50th tick with room: up by 100,000 but not past the maximum", 1950000, 2000000, 50000, 90000, -39, 1, 1562500,
       0, 2000000, 10, 50},
      {"50th tick with room below the maximum: up by 100,000", 1000000, 2000000, 50000, 90000, -39, 1, 1562500, 0,
       1100000, 10, 50},
      {"50th tick, bandwidth under 70 % of the target: down to 70 % of it", 1000000, 2000000, 500, 90000, -39, 1, 15750,
       0, 350000, 10, 50},
      {"50th tick with too little room: the target stays, the countdowns restart", 1000000, 2000000, 50000, 15000, -39,
       1, 1562500, 95000, 1000000, 10, 50},
  };
  for (const auto& r : rows) {
    State s;
    s.maximumBitrate = r.maximum;
    s.targetBitrate = r.target;
    s.bandwidthKbps = r.bandwidthKbps;
    s.freeWindow = r.freeWindow;
    s.decreaseCountdown = r.decreaseCountdown;
    s.increaseCountdown = r.increaseCountdown;
    s.lastSent = 1000000;
    s.lastTimeMs = 10000;
    s.tickCount = 3;
    net::TcpSendState connection;
    connection.sndNxt = 1000000 + r.sentSince;
    connection.sndUna = connection.sndNxt - r.inFlight;
    connection.sndWnd = 100000;
    EXPECT_FALSE(RTAdaptiveBitrateManager::step(s, connection, 10250)) << r.what;
    EXPECT_EQ(s.targetBitrate, r.expected) << r.what;
    EXPECT_EQ(s.decreaseCountdown, r.decreaseAfter) << r.what;
    EXPECT_EQ(s.increaseCountdown, r.increaseAfter) << r.what;
    EXPECT_EQ(s.lastSent, connection.sndNxt) << r.what;
    EXPECT_EQ(s.lastTimeMs, 10250u) << r.what;
  }

  // The first tick with a connection measures from a millisecond back; every 10th posts.
  State s;
  s.targetBitrate = 500000;
  s.maximumBitrate = 2000000;
  for (int i = 1; i <= 20; ++i) {
    net::TcpSendState c{static_cast<std::uint64_t>(i) * 8000, static_cast<std::uint64_t>(i) * 8000, 65536};
    EXPECT_EQ(RTAdaptiveBitrateManager::step(s, c, 5000 + 250 * static_cast<std::uint64_t>(i)), i % 10 == 0) << i;
  }
  EXPECT_EQ(s.tickCount, 20);
  EXPECT_GT(s.bandwidthKbps, 0u);  // 8,000 bytes every 250 ms: 256 kb/s, smoothed
  EXPECT_LT(s.bandwidthKbps, 256u);
}

TEST(AdaptiveBitrate, WithoutAConnectionToTheHostNothingChangesAndNothingIsPosted) {
  int posted = 0;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      RT_New_Bitrate_Notification, [&](const foundation::Notification&) { ++posted; });
  RTAdaptiveBitrateManager manager(
      [](const std::string&) { return foundation::Result<std::optional<net::TcpSendState>>(std::nullopt); });
  manager.startWithAverageBPS(800000, "127.0.0.1", 1935, "/live", 2000000);
  manager.stop();
  for (int i = 0; i < 30; ++i) manager.tick();
  kwltest::drainMainQueue();
  const State s = manager.state();
  EXPECT_EQ(s.hostAddress, "127.0.0.1");
  EXPECT_EQ(s.targetBitrate, 800000u);
  EXPECT_EQ(s.tickCount, 0);
  EXPECT_EQ(s.decreaseCountdown, 10);
  EXPECT_EQ(posted, 0);
}

// A local TCP connection that carries data as fast as the receiver reads it, to a loopback
// address of its own (127.x.y.z), so no other connection on the machine is taken for it.
class LocalStream {
 public:
  LocalStream() {
    const std::uint32_t host = 0x7F000000u | (static_cast<std::uint32_t>(getpid()) * 2654435761u >> 8 & 0xFFFF00u) | 7u;
    in_addr text{htonl(host)};
    address_ = inet_ntoa(text);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    listen(listener_, 1);
    sender_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(sender_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    receiver_ = accept(listener_, nullptr, nullptr);
    reading_ = std::thread([this] {
      std::vector<char> buffer(65536);
      while (recv(receiver_, buffer.data(), buffer.size(), 0) > 0) {
      }
    });
    writing_ = std::thread([this] {
      const std::vector<char> block(16384, 'v');
      while (!stop_ && send(sender_, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
      }
      shutdown(sender_, SHUT_WR);
    });
  }
  const std::string& address() const { return address_; }
  ~LocalStream() {
    stop_ = true;
    writing_.join();
    reading_.join();
    close(sender_);
    close(receiver_);
    close(listener_);
  }

 private:
  std::string address_;
  int listener_ = -1, sender_ = -1, receiver_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reading_, writing_;
};

// Counts the encoder's output in bytes, key frames apart.
class ByteCounter : public H264HwEncoderImplDelegate {
 public:
  void gotSpsPps(const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t, std::int32_t) override {}
  void gotEncodedData(const std::uint8_t*, std::int32_t size, bool key, std::uint32_t, std::int32_t) override {
    std::lock_guard lock(mutex);
    if (!key) deltaBytes.push_back(size);
    ++frames;
  }
  std::mutex mutex;
  std::vector<std::int32_t> deltaBytes;
  int frames = 0;
};

TEST(AdaptiveBitrate, MeasuresARealConnectionAndTheTargetReachesTheEncoder) {
  LocalStream stream;
  // Two encoders on the same pictures at 150,000 b/s (which the picture fills, so neither
  // saves bits for later); only the first follows the manager.
  auto followingCount = std::make_shared<ByteCounter>(), steadyCount = std::make_shared<ByteCounter>();
  H264HwEncoderImpl following, steady;
  following.setDelegate(followingCount);
  steady.setDelegate(steadyCount);
  following.initEncoder(640, 368, 150000, 15);
  steady.initEncoder(640, 368, 150000, 15);
  ASSERT_TRUE(following.hasSession() && steady.hasSession());
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      RT_New_Bitrate_Notification, [&](const foundation::Notification& n) { following.bitrateChangedNotification(n); });
  std::optional<foundation::Value> info;
  auto recorder = foundation::NotificationCenter::defaultCenter().addObserver(
      RT_New_Bitrate_Notification, [&](const foundation::Notification& n) { info = n.userInfo(); });

  media::SyntheticCamera camera(640, 368, 15);
  // Encodes frames [from, to) in both and waits for them; the mean size of the delta frames.
  auto encode = [&](int from, int to) {
    for (auto* counter : {followingCount.get(), steadyCount.get()}) {
      std::lock_guard lock(counter->mutex);
      counter->deltaBytes.clear();
    }
    for (int i = from; i < to; ++i) {
      following.encodeSampleBuffer(*camera.sampleAt(i));
      steady.encodeSampleBuffer(*camera.sampleAt(i));
    }
    EXPECT_TRUE(kwltest::pumpUntil([&] {
      std::lock_guard a(followingCount->mutex), b(steadyCount->mutex);
      return followingCount->frames >= to - 4 && steadyCount->frames >= to - 4;  // the encoders' own delay
    }));
    std::pair<std::int64_t, std::int64_t> means;
    for (auto [counter, mean] : {std::pair{followingCount.get(), &means.first}, std::pair{steadyCount.get(), &means.second}}) {
      std::lock_guard lock(counter->mutex);
      std::int64_t sum = 0;
      for (auto b : counter->deltaBytes) sum += b;
      *mean = counter->deltaBytes.empty() ? 0 : sum / static_cast<std::int64_t>(counter->deltaBytes.size());
    }
    return means;
  };
  encode(0, 30);

  // The manager watches the connection to the stream's address; its 10th tick posts the
  // target it started with (no decision has come due), 30,000 b/s.
  RTAdaptiveBitrateManager manager;
  manager.startWithAverageBPS(30000, stream.address(), 0, "", 2000000);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return info.has_value(); }, std::chrono::seconds(10)));
  manager.stop();
  EXPECT_EQ((*info)[RT_Notification_Bitrate_key], 30000);
  EXPECT_GT((*info)[RT_Notification_Bandwidth_key].get<std::uint64_t>(), 1000u) << "a loopback stream is fast";
  EXPECT_GE(manager.state().tickCount, 10);

  encode(30, 75);  // the rate control moves to the new rate over a few seconds
  const auto [followingMean, steadyMean] = encode(75, 135);
  following.shutdown();
  steady.shutdown();
  // x264's rate control spends what it saved earlier over several seconds, so the drop is
  // gradual; a third less is well clear of the two encoders' noise (they match without it).
  EXPECT_LT(followingMean * 3, steadyMean * 2) << "mean delta frame at 30,000 b/s: " << followingMean
                                               << " bytes, at 150,000 b/s: " << steadyMean;
}

TEST(UploadSpeedTest, DummyCodecRecordAndNoTimeGivesZero) {
  const auto codec = RTMPUploadSpeedTester::createVideoCodecContext();
  ASSERT_TRUE(codec);
  EXPECT_EQ(codec->codec_id, AV_CODEC_ID_H264);
  EXPECT_EQ(codec->profile, 66);
  EXPECT_EQ(codec->bit_rate, 1920000);
  EXPECT_EQ(codec->width, 480);
  EXPECT_EQ(codec->height, 360);
  EXPECT_EQ(codec->time_base.den, 1200);
  EXPECT_EQ(codec->ticks_per_frame, 2);
  ASSERT_EQ(codec->extradata_size, 30);  // the record: 5 + 3 + 15 (SPS) + 3 + 4 (PPS) bytes
  const std::vector<std::uint8_t> head(codec->extradata, codec->extradata + 8);
  EXPECT_EQ(head, (std::vector<std::uint8_t>{0x01, 0x42, 0x00, 0x1E, 0xFF, 0xE1, 0x00, 0x0F}));
  EXPECT_EQ(codec->extradata[29], 0x30);

  std::atomic<bool> done{false};
  std::atomic<std::int32_t> rate{-1};
  RTMPUploadSpeedTester::testRTMPUploadSpeedToServer("rtmp://127.0.0.1:9/live/none", 0.0f,
                                                     [&](bool success, std::int32_t bps, std::optional<foundation::Error> e) {
                                                       EXPECT_TRUE(success);
                                                       EXPECT_FALSE(e.has_value());
                                                       rate = bps;
                                                       done = true;
                                                     });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return done.load(); }));
  EXPECT_EQ(rate, 0);
}

// Nothing listens on the port: no packet leaves, so the test reports a failure and no speed.
TEST(UploadSpeedTest, AClosedPortGivesAFailureAndNoSpeed) {
  const int port = kwltest::freeLoopbackPort();
  std::atomic<bool> done{false}, succeeded{true};
  std::atomic<std::int32_t> rate{-1};
  std::optional<foundation::Error> error;
  RTMPUploadSpeedTester::testRTMPUploadSpeedToServer("rtmp://127.0.0.1:" + std::to_string(port) + "/live/closed", 1.0f,
                                                     [&](bool success, std::int32_t bps, std::optional<foundation::Error> e) {
                                                       succeeded = success;
                                                       rate = bps;
                                                       error = std::move(e);
                                                       done = true;
                                                     });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return done.load(); }, std::chrono::seconds(15)));
  EXPECT_FALSE(succeeded.load());
  EXPECT_EQ(rate.load(), 0);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->domain, RTMPUploadSpeedTester::kErrorDomain);
}

TEST(UploadSpeedTest, MeasuresWhatReachesAnRtmpServer) {
  if (!kwltest::RtmpServer::available()) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module is not installed");
  kwltest::RtmpServer server;
  ASSERT_TRUE(server.start()) << server.errorLog();
  std::atomic<bool> done{false};
  std::atomic<std::int32_t> rate{-1};
  RTMPUploadSpeedTester::testRTMPUploadSpeedToServer(server.url("speed"), 1.0f,
                                                     [&](bool, std::int32_t bps, std::optional<foundation::Error>) {
                                                       rate = bps;
                                                       done = true;
                                                     });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return done.load(); }, std::chrono::seconds(15)));
  server.stop();
  // At most 50 packets of 4,000 to 12,000 bytes in a second at the kit's pace (4.8 Mb/s at the
  // very most); fewer on a busy machine, so only the ceiling and a real measure are checked.
  EXPECT_GT(rate, 0);
  EXPECT_LT(rate, 4900000);
  // The server received them: the recording holds the stream's video.
  const auto recordings = server.recordings();
  ASSERT_EQ(recordings.size(), 1u) << server.errorLog();
  int code = 0;
  const std::string packets = kwltest::runCommand(
      "ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" +
          recordings[0] + "'",
      &code);
  // As many packets as the measure stands for (8,000 bytes each on average), give or take a
  // third for the sizes' spread and the packet in flight when the time ran out.
  const double sentAbout = static_cast<double>(rate.load()) / 8.0 / 8000.0;
  EXPECT_GE(std::atoi(packets.c_str()), static_cast<int>(sentAbout * 2.0 / 3.0)) << packets << " of about " << sentAbout;
}

}  // namespace
