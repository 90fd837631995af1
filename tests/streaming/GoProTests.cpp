// The GoPro source against a stub camera: cpp-httplib answers the camera's control paths,
// ffmpeg sends its MPEG-TS stream over UDP, and a UDP socket receives the keep-alives. Then
// the recorder hands the broadcast's video over to the camera and back.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/media/CaptureDevice.h"
#include "platform/media/SyntheticMicrophone.h"
#include "platform/media/gl/GLContext.h"
#include "streaming/Recorder.h"
#include "streaming/filters/KWLGPUImageRawDataOutput.h"
#include "streaming/gopro/KWLGoProController.h"
#include "streaming/gopro/KWLGoProControllerDelegate.h"
#include "tests/streaming/RecorderTestSupport.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/RtmpServer.h"
#include "tests/support/TestEnvironment.h"

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::seconds;
using kwltest::pumpUntil;

class RecordingDelegate : public KWLGoProControllerDelegate {
 public:
  struct Slice {
    Bytes data;
    bool key;
    int width, height;
  };
  void gotGoProSpsPps(const Bytes& sps, const Bytes& pps, std::int32_t) override {
    std::lock_guard lock(mutex);
    parameterSets.emplace_back(sps, pps);
  }
  void gotGoProEncodedData(const Bytes& data, bool key, std::uint32_t, std::int32_t w, std::int32_t h) override {
    std::lock_guard lock(mutex);
    slices.push_back({data, key, w, h});
  }
  void gotGoProDecodedData(Bytes bgra, std::int32_t size, std::int32_t w, std::int32_t h) override {
    std::lock_guard lock(mutex);
    if (static_cast<std::size_t>(size) == bgra.size() && size == w * h * 4) pictures.emplace_back(w, h);
  }
  void gotGoProState(std::int32_t state) override {
    std::lock_guard lock(mutex);
    states.push_back(state);
  }
  template <class F>
  auto read(F&& f) {
    std::lock_guard lock(mutex);
    return f();
  }
  std::mutex mutex;
  std::vector<std::pair<Bytes, Bytes>> parameterSets;
  std::vector<Slice> slices;
  std::vector<std::pair<int, int>> pictures;
  std::vector<int> states;
};

TEST(GoProParseTest, CutsPacketsIntoNalUnits) {
  struct Row {
    const char* name;
    Bytes packet;
    std::vector<std::pair<Bytes, Bytes>> parameterSets;
    std::vector<Bytes> slices;
  };
  const Row rows[] = {
      {"SPS, PPS and a key slice",
       {0, 0, 0, 1, 0x67, 0x42, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0, 0, 1, 0x65, 0x88, 0x84},
       {{{0x67, 0x42, 0x1E}, {0x68, 0xCE, 0x3C}}},
       {{0, 0, 0, 1, 0x65, 0x88, 0x84}}},
      {"a 3-byte start code gets a 4-byte one", {0, 0, 1, 0x41, 0x9A, 0x10}, {}, {{0, 0, 0, 1, 0x41, 0x9A, 0x10}}},
      {"no start code", {0x09, 0x10, 0, 0, 0, 1, 0x65, 0x88}, {}, {}},
      {"a PPS before any SPS", {0, 0, 0, 1, 0x68, 0xCE}, {{{}, {0x68, 0xCE}}}, {}},
      {"two slices, each by itself", {0, 0, 1, 0x41, 0x01, 0, 0, 1, 0x41, 0x02}, {},
       {{0, 0, 0, 1, 0x41, 0x01}, {0, 0, 0, 1, 0x41, 0x02}}},
      {"other NAL types are ignored", {0, 0, 0, 1, 0x06, 0x05, 0, 0, 0, 1, 0x09, 0xF0}, {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto controller = KWLGoProController::initGoProController();
    auto delegate = std::make_shared<RecordingDelegate>();
    controller->setDelegate(delegate);
    controller->parseH264(row.packet.data(), static_cast<int>(row.packet.size()));
    EXPECT_EQ(delegate->parameterSets, row.parameterSets);
    std::vector<Bytes> slices;
    for (const auto& s : delegate->slices) slices.push_back(s.data);
    EXPECT_EQ(slices, row.slices);
  }
  // A parameter set longer than the store is refused, never cut.
  auto controller = KWLGoProController::initGoProController();
  Bytes big = {0, 0, 0, 1, 0x67};
  big.resize(big.size() + 2000, 0x11);
  controller->parseH264(big.data(), static_cast<int>(big.size()));
  EXPECT_TRUE(controller->storedSps().empty());
}

TEST(GoProParseTest, ReadsTheFirstParameterSetsOfAConfigurationRecord) {
  const Bytes record = {1, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0, 3, 0x67, 0x42, 0x1E, 1, 0, 2, 0x68, 0xCE};
  auto controller = KWLGoProController::initGoProController();
  controller->parseVideoMetaData(record.data(), static_cast<int>(record.size()));
  EXPECT_EQ(controller->storedSps(), (Bytes{0x67, 0x42, 0x1E}));
  EXPECT_EQ(controller->storedPps(), (Bytes{0x68, 0xCE}));
  const Bytes truncated = {1, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0, 200, 0x67};
  auto other = KWLGoProController::initGoProController();
  other->parseVideoMetaData(truncated.data(), static_cast<int>(truncated.size()));
  EXPECT_TRUE(other->storedSps().empty());
}

// A free UDP port of 127.0.0.1 (bound and released).
int freeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// The camera: its control paths over HTTP, its keep-alive port, and ffmpeg as its stream.
class StubCamera {
 public:
  StubCamera() {
    server_.Get(R"(/gp/gpControl/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(req.target);
      }
      res.status = answering_.load() ? 200 : 500;
      res.set_content("{}", "application/json");
    });
    httpPort_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    keepAliveFd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(keepAliveFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(keepAliveFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    keepAlivePort_ = ntohs(addr.sin_port);
    streamPort_ = freeUdpPort();
  }
  ~StubCamera() {
    stopStream();
    server_.stop();
    thread_.join();
    close(keepAliveFd_);
  }
  KWLGoProCameraAddress address() const {
    KWLGoProCameraAddress a;
    a.host = "127.0.0.1";
    a.httpPort = httpPort_;
    a.keepAlivePort = keepAlivePort_;
    a.streamListenHost = "127.0.0.1";
    a.streamPort = streamPort_;
    return a;
  }
  bool startStream() {
    const std::string out = "udp://127.0.0.1:" + std::to_string(streamPort_) + "?pkt_size=1316";
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                                     "testsrc2=size=432x240:rate=30", "-c:v", "libx264", "-preset", "ultrafast",
                                     "-bf", "0", "-g", "15", "-f", "mpegts", out};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return posix_spawnp(&ffmpeg_, "ffmpeg", nullptr, nullptr, argv.data(), environ) == 0;
  }
  void stopStream() {
    if (ffmpeg_ <= 0) return;
    kill(ffmpeg_, SIGTERM);
    waitpid(ffmpeg_, nullptr, 0);
    ffmpeg_ = -1;
  }
  void setAnswering(bool on) { answering_.store(on); }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  bool requested(const std::string& target) {
    const auto r = requests();
    return std::find(r.begin(), r.end(), target) != r.end();
  }
  // The next keep-alive datagram, if one has come.
  std::optional<std::string> keepAlive() {
    char buffer[64];
    const ssize_t n = recv(keepAliveFd_, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int httpPort_ = 0;
  int keepAliveFd_ = -1;
  int keepAlivePort_ = 0;
  int streamPort_ = 0;
  pid_t ffmpeg_ = -1;
  std::atomic<bool> answering_{true};
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

class GoProPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int exitCode = -1;
    kwltest::runCommand("ffmpeg -hide_banner -version", &exitCode);
    if (exitCode != 0) KWL_SKIP_WITHOUT_PEER("ffmpeg is not installed");
  }
  kwltest::TempDataRoot root_;
  StubCamera camera_;
};

TEST_F(GoProPeerTest, ProbesStreamsKeepsAliveAndStopsPromptly) {
  auto controller = KWLGoProController::initGoProController(camera_.address());
  auto delegate = std::make_shared<RecordingDelegate>();
  controller->setDelegate(delegate);
  int answer = 0;
  controller->isGoProLive([&] { answer = 1; }, [&] { answer = -1; });
  ASSERT_TRUE(pumpUntil([&] { return answer != 0; }));
  ASSERT_EQ(answer, 1);

  ASSERT_TRUE(camera_.startStream());
  controller->setStreamStatus(true);
  controller->startLive();
  ASSERT_TRUE(pumpUntil([&] {
    return delegate->read([&] { return delegate->slices.size() >= 30 && delegate->pictures.size() >= 10; });
  }, seconds(20)));
  std::optional<std::string> keepAlive;
  ASSERT_TRUE(pumpUntil([&] { return (keepAlive = camera_.keepAlive()).has_value(); }, seconds(10)));
  EXPECT_EQ(*keepAlive, "_GPHD_:0:0:2:0.000000");
  EXPECT_TRUE(camera_.requested("/gp/gpControl/command/xmode?p=0"));
  EXPECT_TRUE(camera_.requested("/gp/gpControl/execute?p1=gpStream&c1=restart"));
  delegate->read([&] {
    EXPECT_FALSE(delegate->parameterSets.empty());
    EXPECT_EQ(delegate->parameterSets.front().first.at(0) & 0x1F, 7);
    EXPECT_EQ(delegate->parameterSets.front().second.at(0) & 0x1F, 8);
    int keys = 0;
    for (const auto& s : delegate->slices) {
      EXPECT_EQ(Bytes(s.data.begin(), s.data.begin() + 4), (Bytes{0, 0, 0, 1}));
      EXPECT_EQ(s.key, (s.data[4] & 0x1F) == 5);
      EXPECT_EQ(s.width, 432);
      EXPECT_EQ(s.height, 240);
      keys += s.key ? 1 : 0;
    }
    EXPECT_GE(keys, 1);
    for (const auto& p : delegate->pictures) EXPECT_EQ(p, (std::pair<int, int>{432, 240}));
    return 0;
  });

  // The camera keeps sending; the stop still ends the reader and the decoder.
  controller->stopLive();
  EXPECT_TRUE(controller->isStopped());
  EXPECT_TRUE(pumpUntil([&] { return camera_.requested("/gp/gpControl/execute?p1=gpStream&c1=stop"); }));
  const auto slices = delegate->read([&] { return delegate->slices.size(); });
  ASSERT_TRUE(pumpUntil([&] { return camera_.keepAlive() == std::nullopt; }));
  EXPECT_EQ(delegate->read([&] { return delegate->slices.size(); }), slices);
}

TEST_F(GoProPeerTest, SilentCameraStopsAtOnceAndLostCameraIsReportedAtEachPoll) {
  // Absent: nothing listens on the control port.
  {
    KWLGoProCameraAddress nowhere = camera_.address();
    nowhere.httpPort = freeUdpPort();  // (a TCP port with nothing on it, as likely as not)
    auto absent = KWLGoProController::initGoProController(nowhere);
    int answer = 0;
    absent->isGoProLive([&] { answer = 1; }, [&] { answer = -1; });
    ASSERT_TRUE(pumpUntil([&] { return answer != 0; }));
    EXPECT_EQ(answer, -1);
  }
  kwltest::ManualClockScope clock;
  auto controller = KWLGoProController::initGoProController(camera_.address());
  auto delegate = std::make_shared<RecordingDelegate>();
  controller->setDelegate(delegate);
  controller->startLive();  // no stream comes: the reader waits on the silent port
  camera_.setAnswering(false);
  for (int poll = 1; poll <= 2; ++poll) {
    clock.advanceSeconds(5);
    ASSERT_TRUE(pumpUntil([&] { return delegate->read([&] { return delegate->states.size(); }) == static_cast<std::size_t>(poll); }));
  }
  EXPECT_EQ(delegate->states, (std::vector<int>{-1, -1}));
  controller->stopLive();  // returns although no datagram ever came
  EXPECT_TRUE(controller->isStopped());
}

// The recorder hands the broadcast's video to the camera and back; the audio stays.
TEST_F(GoProPeerTest, RecorderHandsVideoToTheCameraAndBack) {
  std::string why;
  if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
  if (!kwltest::RtmpServer::available()) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module is not installed");
  kwltest::RtmpServer server;
  ASSERT_TRUE(server.start()) << server.errorLog();
  media::Microphone::setCurrent(std::make_shared<media::SyntheticMicrophone>(44100, 440.0, media::MicrophonePacing::RealTime));
  media::CaptureDevice::setDevices(media::CaptureDevice::defaultDevices());
  ASSERT_TRUE(camera_.startStream());

  auto listener = std::make_shared<recordertest::Listener>();
  Recorder::Environment environment;
  environment.goProAddress = camera_.address();
  auto preview = std::make_shared<KWLGPUImageRawDataOutput>(media::GPUSize{640, 480}, true);
  auto recorder = Recorder::initFilterWithServer(server.url("gopro"), "", "", preview, nullptr, false, listener, false,
                                                 false, 2, 44100, 500000, 30, 15, true, false, environment);
  ASSERT_NE(recorder, nullptr);
  std::atomic<int> cameraWrites{0}, goProWrites{0};
  recorder->setVideoWriteObserver([&](const Recorder::VideoWrite& w) {
    (w.fromGoPro ? goProWrites : cameraWrites) += w.sent ? 1 : 0;
  });
  ASSERT_TRUE(listener->waitFor([&] { return listener->count(2) == 1 && !listener->gopro().empty(); }, seconds(10)));
  EXPECT_EQ(listener->gopro(), (std::vector<int>{0}));
  recorder->start();
  ASSERT_TRUE(pumpUntil([&] { return cameraWrites.load() >= 15; }, seconds(20))) << listener->describe();

  bool called = false;
  recorder->useFrontCamera(true, [&](bool) { called = true; });
  EXPECT_EQ(listener->gopro(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(recorder->goProIsLiving());
  EXPECT_EQ(recorder->gpuChainShape(), 3) << "the camera's pictures go to the preview only";
  // The phone camera's frames stop reaching the stream; the GoPro's go instead.
  const int atSwitch = cameraWrites.load();
  ASSERT_TRUE(pumpUntil([&] { return goProWrites.load() >= 45; }, seconds(20)));
  EXPECT_LE(cameraWrites.load() - atSwitch, 3) << "only frames already on their way";

  recorder->useFrontCamera(true, [&](bool) { called = true; });
  EXPECT_EQ(listener->gopro(), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(called) << "a toggle does not call the completion";
  const int back = cameraWrites.load();
  ASSERT_TRUE(pumpUntil([&] { return cameraWrites.load() >= back + 15; }, seconds(20)));
  recorder->stop();
  ASSERT_TRUE(listener->waitFor([&] { return listener->count(6) == 1; }, seconds(10)));
  recorder->endSession();
  recorder.reset();
  media::Microphone::setCurrent(nullptr);
  server.stop();

  const auto recordings = server.recordings();
  ASSERT_EQ(recordings.size(), 1u);
  int exitCode = -1;
  const auto sizes = kwltest::runCommand("ffprobe -v error -select_streams v -show_entries frame=width,height -of csv=p=0 '" +
                                             recordings[0] + "' | sort -u",
                                         &exitCode);
  EXPECT_NE(sizes.find("432,240"), std::string::npos) << "the camera's pictures went out: " << sizes;
  EXPECT_NE(sizes.find("368,654"), std::string::npos) << "and the phone's: " << sizes;
  const auto probe = kwltest::ffprobe(recordings[0], true);
  ASSERT_TRUE(probe.has_value());
  ASSERT_NE(probe->stream("audio"), nullptr);
}

}  // namespace
