// The recorder end to end: synthetic camera and microphone through the GPU chain (Mesa,
// without a display), x264 and AAC to a real RTMP server (nginx), recordings checked with
// ffprobe and ffmpeg -xerror.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/H264CompressionSession.h"
#include "platform/media/SyntheticMicrophone.h"
#include "platform/media/gl/GLContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "streaming/KWLAssetWriter.h"
#include "streaming/KWLFileWriter.h"
#include "streaming/KWLRecorderStatisticsCallback.h"
#include "streaming/KWLRecorderStatisticsServices.h"
#include "streaming/Recorder.h"
#include "streaming/VideoSessionManager.h"
#include "streaming/filters/KWLBeautyFilterPath.h"
#include "streaming/filters/KWLGPUImageRawDataOutput.h"
#include "streaming/publisher/RTAdaptiveBitrateManager.h"
#include "tests/streaming/RecorderTestSupport.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/RtmpServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using std::chrono::seconds;
using kwltest::pumpUntil;
using recordertest::Listener;

class CountingStatistics : public KWLRecorderStatisticsCallback {
 public:
  void updateLostPacket(std::int64_t, std::int64_t) override {}
  void updateSendPacket(std::int64_t, std::uint64_t dataType) override {
    ++sent;
    if (dataType == 0) ++audioSent;
  }
  void increaseDropFrame() override { ++dropped; }
  void increaseVideoPacket() override { ++videoPackets; }
  std::atomic<int> sent{0}, dropped{0}, videoPackets{0}, audioSent{0};
};

// A reachability watch the test drives.
class ScriptedNetworkWatch : public KWLNetworkWatch {
 public:
  void start(std::function<void(int)> onChange) override {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(onChange);
  }
  void stop() override {
    std::lock_guard lock(mutex_);
    onChange_ = nullptr;
  }
  void report(int status) {
    std::function<void(int)> f;
    {
      std::lock_guard lock(mutex_);
      f = onChange_;
    }
    if (f) f(status);
  }

 private:
  std::mutex mutex_;
  std::function<void(int)> onChange_;
};

// A microphone whose first block waits until the test opens it.
class HeldMicrophone : public media::Microphone {
 public:
  int sampleRate() const override { return inner_.sampleRate(); }
  bool read(std::int16_t* out, std::size_t count) override {
    std::unique_lock lock(mutex_);
    cond_.wait(lock, [&] { return open_; });
    lock.unlock();
    return inner_.read(out, count);
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cond_.notify_all();
  }
  ~HeldMicrophone() override { open(); }

 private:
  media::SyntheticMicrophone inner_{44100, 440.0, media::MicrophonePacing::RealTime};
  std::mutex mutex_;
  std::condition_variable cond_;
  bool open_ = false;
};

TEST(VideoSessionManagerTest, FrameSizeTable) {
  struct Row {
    std::int32_t code;
    std::int64_t width, height;
    const char* profile;
    media::CaptureSessionPreset preset;
  };
  const Row rows[] = {
      {0, 144, 256, "Baseline 3.0", media::CaptureSessionPreset::Low},
      {1, 240, 426, "Baseline 3.0", media::CaptureSessionPreset::Preset352x288},
      {2, 368, 654, "Baseline 3.0", media::CaptureSessionPreset::Preset640x480},
      {3, 480, 853, "Baseline 3.0", media::CaptureSessionPreset::Preset640x480},
      {4, 720, 1280, "Baseline 3.1", media::CaptureSessionPreset::Preset1280x720},
      {5, 1080, 1920, "Baseline 4.1", media::CaptureSessionPreset::Preset1920x1080},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    std::int64_t w = 0, h = 0;
    EXPECT_EQ(VideoSessionManager::videoProfileForWidth(w, h, row.code), std::optional<std::string>(row.profile));
    EXPECT_EQ(w, row.width);
    EXPECT_EQ(h, row.height);
    media::CaptureSession session;
    EXPECT_TRUE(VideoSessionManager::setPreset(row.code, session));
    EXPECT_EQ(session.sessionPreset(), row.preset);
  }
  media::CaptureSession session;
  EXPECT_FALSE(VideoSessionManager::setPreset(6, session));
  EXPECT_EQ(session.sessionPreset(), media::CaptureSessionPreset::Low);
  std::int64_t w = 90, h = 0;
  EXPECT_FALSE(VideoSessionManager::videoProfileForWidth(w, h, 6).has_value());
  EXPECT_EQ(w, 90);
  EXPECT_EQ(h, 160);
}

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
    media::Microphone::setCurrent(std::make_shared<media::SyntheticMicrophone>(44100, 440.0, media::MicrophonePacing::RealTime));
    media::CaptureDevice::setDevices(media::CaptureDevice::defaultDevices());
    media::DeviceOrientation::shared().setInterfaceOrientation(1);
  }
  void TearDown() override {
    if (recorder_) {
      if (recorder_->state() == Recorder::Streaming) {
        recorder_->stop();
        pumpUntil([&] { return recorder_->isStoppped(); }, seconds(10));
      }
      recorder_->endSession();
      recorder_.reset();
    }
    media::Microphone::setCurrent(nullptr);
    media::CaptureDevice::setDevices(media::CaptureDevice::defaultDevices());
    media::CaptureDevice::setAudioDevices(media::CaptureDevice::defaultAudioDevices());
    media::DeviceOrientation::shared().setInterfaceOrientation(1);
    ui::Application::shared().reset();
  }

  std::shared_ptr<Recorder> make(const std::string& url, std::int32_t frameSize = 2, bool landscape = false,
                                 Recorder::Environment environment = quietEnvironment()) {
    const media::GPUSize size = frameSize == 4 ? media::GPUSize{1280, 720} : media::GPUSize{640, 480};
    preview_ = std::make_shared<KWLGPUImageRawDataOutput>(size, true);
    return Recorder::initFilterWithServer(url, "", "", preview_, nullptr, false, listener_, false, false, frameSize,
                                          44100, 500000, 30, 15, true, landscape, std::move(environment));
  }
  static Recorder::Environment quietEnvironment() {
    Recorder::Environment e;
    e.lookForGoPro = false;
    return e;
  }
  // Starts and waits for "Streaming started." and a first video write that went out.
  void startAndWaitForVideo(Recorder& r, int written = 1) {
    const int before = listener_->count(4);
    r.start();
    ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(4) > before; }, seconds(20))) << listener_->describe();
    const int sent = sentVideo_.load();
    ASSERT_TRUE(pumpUntil([&] { return sentVideo_.load() >= sent + written; }, seconds(60))) << listener_->describe();
  }
  void observeWrites(Recorder& r) {
    r.setVideoWriteObserver([this](const Recorder::VideoWrite& w) {
      if (w.sent) ++sentVideo_;
    });
  }

  kwltest::TempDataRoot root_;
  std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
  std::shared_ptr<KWLGPUImageRawDataOutput> preview_;
  std::shared_ptr<Recorder> recorder_;
  std::atomic<int> sentVideo_{0};
};

TEST_F(RecorderTest, ConstructionFailuresAreReportedAndGiveNoRecorder) {
  struct Row {
    const char* name;
    std::string url;
    std::int32_t frameSize;
    bool frontCameraOnly;
    std::int32_t code;
    std::string message;
  };
  const Row rows[] = {
      {"no destination", "", 2, false, 1, "推流地址有误"},
      {"no preset for the code", "rtmp://127.0.0.1:1/live/x", 6, false, 4, "分辨率6不支持"},
      {"no camera with the preset", "rtmp://127.0.0.1:1/live/x", 5, true, 4, "分辨率1920x1080不支持"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto cameras = media::CaptureDevice::defaultDevices();
    if (row.frontCameraOnly) {  // the front camera has no 1920x1080
      cameras.erase(std::remove_if(cameras.begin(), cameras.end(),
                                   [](const auto& c) { return c->position() != media::CaptureDevicePosition::Front; }),
                    cameras.end());
    }
    media::CaptureDevice::setDevices(cameras);
    listener_ = std::make_shared<Listener>();
    EXPECT_EQ(make(row.url, row.frameSize), nullptr);
    EXPECT_EQ(listener_->errors(), (std::vector<std::pair<int, std::string>>{{row.code, row.message}}));
  }
}

// Without a microphone the recorder tells the broadcaster where to allow it, on the main
// thread whichever thread built it, and reports error 2.
TEST_F(RecorderTest, MissingMicrophoneShowsTheAlertAndGivesNoRecorder) {
  enum class Caller { Unknown = 0, MainThread, OtherThread };
  for (const Caller caller : {Caller::MainThread, Caller::OtherThread}) {
    SCOPED_TRACE(caller == Caller::MainThread ? "built on the main thread" : "built on another thread");
    ui::Application::shared().reset();
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    window->makeKeyAndVisible();
    media::CaptureDevice::setAudioDevices({});
    listener_ = std::make_shared<Listener>();
    std::shared_ptr<Recorder> made;
    if (caller == Caller::MainThread) {
      made = make("rtmp://127.0.0.1:1/live/x");
      ASSERT_NE(ui::Application::shared().topAlert(), nullptr) << "shown before construction returns";
    } else {
      std::thread([&] { made = make("rtmp://127.0.0.1:1/live/x"); }).join();
      EXPECT_EQ(ui::Application::shared().topAlert(), nullptr) << "shown off the main thread";
      ASSERT_TRUE(pumpUntil([] { return ui::Application::shared().topAlert() != nullptr; }, seconds(5)));
    }
    media::CaptureDevice::setAudioDevices(media::CaptureDevice::defaultAudioDevices());
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(listener_->errors(), (Listener::Reports{{2, "访问麦克风失败"}}));
    EXPECT_TRUE(listener_->states().empty());

    const auto alert = ui::Application::shared().topAlert();
    EXPECT_EQ(ui::Application::shared().visibleAlerts().size(), 1u);
    EXPECT_EQ(alert->title(), "Microphone Access Denied");
    EXPECT_EQ(alert->message(),
              "This app requires access to your device's Microphone.\n\n"
              "Please enable Microphone access for this app in Settings / Privacy / Microphone");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Dismiss");
    EXPECT_EQ(alert->superview(), window.get()) << "over the key window";

    if (caller == Caller::MainThread) {  // the alert as the broadcaster sees it
      window->layoutIfNeeded();
      ui::Renderer renderer(2);
      renderer.render(*window);
      std::set<std::uint32_t> colours;
      for (int y = 0; y < renderer.pixelHeight(); y += 3) {
        for (int x = 0; x < renderer.pixelWidth(); x += 3) colours.insert(renderer.pixelAt(x, y));
      }
      EXPECT_GT(colours.size(), 8u) << "the alert's texts are drawn";
      if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
        std::filesystem::create_directories(keep);
        EXPECT_TRUE(renderer.writePng(std::string(keep) + "/recorder-microphone-denied.png").ok());
      }
    }
    EXPECT_TRUE(alert->tapButtonWithTitle("Dismiss"));
    EXPECT_EQ(ui::Application::shared().topAlert(), nullptr);
    EXPECT_EQ(alert->superview(), nullptr);
  }
}

TEST(RecorderDestinationTest, BuildsTheDestinationFromServerAndCredentials) {
  struct Row {
    std::string server, user, password;
    std::optional<Recorder::RtmpDestination> expected;
  };
  const Row rows[] = {
      {"RTMP://push.example.com:1936/live/key", "ann", "secret",
       Recorder::RtmpDestination{"rtmp://ann:secret@push.example.com:1936/live/key", "push.example.com", 1936, "live/key"}},
      {"rtmp://push.example.com/live/key", "", "",
       Recorder::RtmpDestination{"rtmp://push.example.com/live/key", "push.example.com", 1935, "live/key"}},
      {"rtmpt://h/app", "ann", "", Recorder::RtmpDestination{"rtmpt://h/app", "h", 1935, "app"}},
      {"http://push.example.com/live/key", "ann", "secret", std::nullopt},
      {"push.example.com/live/key", "", "", std::nullopt},
      {"", "", "", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.server);
    const auto got = Recorder::rtmpPathFromServer(row.server, row.user, row.password);
    ASSERT_EQ(got.has_value(), row.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->url, row.expected->url);
    EXPECT_EQ(got->host, row.expected->host);
    EXPECT_EQ(got->port, row.expected->port);
    EXPECT_EQ(got->path, row.expected->path);
  }
}

TEST_F(RecorderTest, SettingsAreRefusedUnlessStopped) {
  auto microphone = std::make_shared<HeldMicrophone>();
  media::Microphone::setCurrent(microphone);
  recorder_ = make("rtmp://127.0.0.1:1/live/settings");
  ASSERT_NE(recorder_, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return recorder_->state() == Recorder::AwaitingMicrophone; }));
  auto applyAll = [&] {
    recorder_->setPathWithServer("rtmp://10.0.0.1/live/other", "", "");
    recorder_->setKeyFrameInterval(60);
    recorder_->setVideoProfileLevel("Baseline 3.1");
    recorder_->setAudioSampleRate(48000);
    return recorder_->setVideoFrameSize(4);
  };
  EXPECT_FALSE(applyAll());
  EXPECT_EQ(listener_->states(), (std::vector<std::pair<int, std::string>>{
                                     {1, "Cannot modify destination path while streaming."},
                                     {1, "Cannot change the key frame interval while streaming"},
                                     {1, "Cannot change the video profile level while streaming"},
                                     {1, "Cannot change the audio rate while streaming"},
                                     {1, "Cannot change video frame size while streaming."},
                                 }));
  EXPECT_EQ(recorder_->destination(), "rtmp://127.0.0.1:1/live/settings");
  EXPECT_EQ(recorder_->videoWidth(), 368);

  microphone->open();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  EXPECT_TRUE(applyAll());
  EXPECT_EQ(recorder_->destination(), "rtmp://10.0.0.1/live/other");
  EXPECT_EQ(recorder_->keyFrameInterval(), 60);
  EXPECT_EQ(recorder_->audioSampleRate(), 48000);
  EXPECT_EQ(recorder_->videoFrameSize(), 4);
  EXPECT_EQ(recorder_->videoWidth(), 720);
  EXPECT_EQ(recorder_->videoHeight(), 1280);
  EXPECT_EQ(recorder_->videoProfile(), "Baseline 3.1");
  recorder_->setPathWithServer("", "", "");
  EXPECT_EQ(listener_->states().back(),
            (std::pair<int, std::string>{1, "Invalid rtmp configuration. The destination Path was not modified."}));
  EXPECT_EQ(recorder_->destination(), "rtmp://10.0.0.1/live/other");
}

class RecorderPeerTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    if (IsSkipped()) return;
    if (!kwltest::RtmpServer::available()) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module is not installed");
    ASSERT_TRUE(server_.start()) << server_.errorLog();
  }
  kwltest::RtmpServer server_;
};

TEST_F(RecorderPeerTest, StatesAndRefusalsComeInOrder) {
  auto microphone = std::make_shared<HeldMicrophone>();
  media::Microphone::setCurrent(microphone);
  auto watch = std::make_shared<ScriptedNetworkWatch>();
  auto environment = quietEnvironment();
  environment.networkWatch = watch;
  recorder_ = make(server_.url("states"), 2, false, environment);
  ASSERT_NE(recorder_, nullptr);
  // Readiness waits for the microphone: a start meanwhile is refused.
  ASSERT_TRUE(pumpUntil([&] { return recorder_->state() == Recorder::AwaitingMicrophone; }));
  recorder_->start();
  EXPECT_EQ(listener_->errors(), (std::vector<std::pair<int, std::string>>{{0, "推流正在初始化"}}));
  microphone->open();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  EXPECT_TRUE(recorder_->isStoppped());

  observeWrites(*recorder_);
  startAndWaitForVideo(*recorder_);
  recorder_->start();
  recorder_->setVideoBitrate(1);
  EXPECT_EQ(recorder_->videoBitRate(), 500000);
  recorder_->stop();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 1; }, seconds(10)));
  recorder_->stop();
  recorder_->setVideoBitrate(800000);
  EXPECT_EQ(recorder_->videoBitRate(), 800000);
  watch->report(0);  // the network goes while stopped: reported, and the stop is refused
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(7) == 1; }, seconds(10)));
  EXPECT_EQ(listener_->states(), (std::vector<std::pair<int, std::string>>{
                                     {2, "Streamer is ready."},
                                     {3, "Preparing to start."},
                                     {4, "Streaming started."},
                                     {1, "The streaming is already running."},
                                     {1, "Cannot change the video bit rate while streaming"},
                                     {5, "Streaming is stopping."},
                                     {6, "Streaming stopped."},
                                     {1, "Streaming was not runnig."},
                                     {7, "No internet connection."},
                                     {1, "Streaming was not runnig."},
                                 }));
}

// A stop right after start(), while the connection and the encoders are still being made
// (a broadcaster closing the screen as it starts), ends the start: the recorder stops and
// never reports streaming.
TEST_F(RecorderPeerTest, AStopWhileStartingCancelsTheStart) {
  recorder_ = make(server_.url("early"), 2, false, quietEnvironment());
  ASSERT_NE(recorder_, nullptr);
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  recorder_->start();
  recorder_->stop();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 1; }, seconds(10))) << listener_->describe();
  EXPECT_FALSE(listener_->waitFor([&] { return recorder_->state() != Recorder::Stopped; }, seconds(2)));
  EXPECT_EQ(listener_->codes(), (std::vector<int>{2, 3, 5, 6}));
}

TEST_F(RecorderPeerTest, NetworkLossStopsTheBroadcast) {
  auto watch = std::make_shared<ScriptedNetworkWatch>();
  auto environment = quietEnvironment();
  environment.networkWatch = watch;
  recorder_ = make(server_.url("loss"), 2, false, environment);
  ASSERT_NE(recorder_, nullptr);
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  observeWrites(*recorder_);
  startAndWaitForVideo(*recorder_);
  watch->report(0);
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 1; }, seconds(10))) << listener_->describe();
  EXPECT_EQ(listener_->codes(), (std::vector<int>{2, 3, 4, 7, 5, 6}));
}

TEST_F(RecorderPeerTest, ANewTargetRateReachesTheRunningEncoder) {
  recorder_ = make(server_.url("rate"));
  ASSERT_NE(recorder_, nullptr);
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  // Owned with the observer: the processing queue goes on calling it until the teardown has
  // stopped the recorder, after this body's own variables are gone.
  struct Sent {
    std::mutex mutex;
    std::vector<std::size_t> sizes;
  };
  const auto written = std::make_shared<Sent>();
  recorder_->setVideoWriteObserver([written](const Recorder::VideoWrite& w) {
    if (!w.sent) return;
    std::lock_guard lock(written->mutex);
    written->sizes.push_back(w.bytes);
  });
  // A manager that never finds the connection posts nothing itself; the rate comes from the test.
  recorder_->adaptVideoBitrateToNetworkWithManager(
      std::make_shared<RTAdaptiveBitrateManager>(
          [](const std::string&) -> foundation::Result<std::optional<net::TcpSendState>> {
            return std::optional<net::TcpSendState>{};
          }),
      500000);
  recorder_->start();
  auto sent = [&] {
    std::lock_guard lock(written->mutex);
    return written->sizes.size();
  };
  auto medianOf = [&](std::size_t from, std::size_t to) {
    std::lock_guard lock(written->mutex);
    const auto& sizes = written->sizes;
    std::vector<std::size_t> window(sizes.begin() + static_cast<std::ptrdiff_t>(from),
                                    sizes.begin() + static_cast<std::ptrdiff_t>(to));
    std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2), window.end());
    return window[window.size() / 2];
  };
  ASSERT_TRUE(pumpUntil([&] { return sent() >= 45; }, seconds(30))) << listener_->describe();
  const std::size_t before = medianOf(15, 45);
  foundation::Value info = foundation::Value::object();
  info[RT_Notification_Bitrate_key] = 40000u;
  foundation::NotificationCenter::defaultCenter().post(RT_New_Bitrate_Notification, nullptr, std::move(info));
  const std::size_t changedAt = sent();
  ASSERT_TRUE(pumpUntil([&] { return sent() >= changedAt + 75; }, seconds(30))) << listener_->describe();
  const std::size_t after = medianOf(changedAt + 45, changedAt + 75);
  EXPECT_LT(after * 3, before * 2) << "median access unit " << before << " bytes before, " << after << " after";
}

TEST_F(RecorderPeerTest, DropsNonKeyUnitsWhileMoreThanFiftyWaitAndNeverSendsSei) {
  recorder_ = make(server_.url("drops"));
  ASSERT_NE(recorder_, nullptr);
  auto stats = std::make_shared<CountingStatistics>();
  recorder_->addRecorderStatistics(stats);
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  // The camera's first frames put parameter sets in the publisher; then the camera is cut
  // off from the encoder and the test hands in access units of its own.
  constexpr std::uint32_t kGate = 0xFFFFFF00;
  // Owned with the observer, which the processing queue may call after this body returns.
  struct Seen {
    std::mutex gate;
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, bool>> writes;
  };
  const auto seen = std::make_shared<Seen>();
  std::mutex& gate = seen->gate;
  recorder_->setVideoWriteObserver([this, seen](const Recorder::VideoWrite& w) {
    const std::uint32_t pts = w.pts;
    const bool sent = w.sent;
    if (pts == kGate) std::lock_guard hold(seen->gate);  // holds the processing queue
    std::lock_guard lock(seen->mutex);
    if ((pts >= 1000 && pts <= 2001) || pts == 5000) seen->writes.emplace_back(pts, sent);
    if (sent) ++sentVideo_;
  });
  startAndWaitForVideo(*recorder_);
  recorder_->removeGPUImageTargets();
  const std::vector<std::uint8_t> key = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33};
  const std::vector<std::uint8_t> other = {0, 0, 0, 1, 0x41, 0x9A, 0x02, 0x0C};
  const std::vector<std::uint8_t> sei = {0, 0, 0, 1, 0x06, 0x05, 0x01, 0x80};
  gate.lock();
  recorder_->gotEncodedData(key.data(), static_cast<std::int32_t>(key.size()), true, kGate, 0);
  for (std::uint32_t i = 0; i < 60; ++i) {
    recorder_->gotEncodedData(other.data(), static_cast<std::int32_t>(other.size()), false, 1000 + i, 0);
  }
  recorder_->gotEncodedData(sei.data(), static_cast<std::int32_t>(sei.size()), false, 5000, 0);
  recorder_->gotEncodedData(key.data(), static_cast<std::int32_t>(key.size()), true, 2000, 0);
  recorder_->gotEncodedData(other.data(), static_cast<std::int32_t>(other.size()), false, 2001, 0);
  gate.unlock();
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard lock(seen->mutex);
    return seen->writes.size() == 62;
  }));
  std::vector<std::pair<std::uint32_t, bool>> writes;
  {
    std::lock_guard lock(seen->mutex);
    writes = seen->writes;
  }
  // The SEI unit never reaches the queue: neither sent nor counted as dropped.
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(writes[static_cast<std::size_t>(i)], (std::pair<std::uint32_t, bool>{1000 + i, false})) << "unit " << i;
  }
  EXPECT_EQ(writes[60], (std::pair<std::uint32_t, bool>{2000, true})) << "a key unit ends the dropping";
  EXPECT_EQ(writes[61], (std::pair<std::uint32_t, bool>{2001, true}));
  // (Camera frames still on their way when the chain was cut may add to the drops.)
  EXPECT_GE(stats->dropped.load(), 60);
  EXPECT_GE(stats->videoPackets.load(), 62);
}

// The main road: several seconds against nginx with a camera switch, a turn to landscape
// and a server restart in the middle.
TEST_F(RecorderPeerTest, BroadcastSurvivesCameraSwitchTurnAndServerRestart) {
  recorder_ = make(server_.url("road"), 2, true);
  ASSERT_NE(recorder_, nullptr);
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  observeWrites(*recorder_);
  startAndWaitForVideo(*recorder_, 15);
  EXPECT_EQ(recorder_->gpuChainShape(), 1) << "construction wires the filter in";

  std::atomic<int> switched{-1};
  recorder_->useFrontCamera(true, [&](bool ok) { switched = ok ? 1 : 0; });
  ASSERT_TRUE(pumpUntil([&] { return switched.load() >= 0; }));
  EXPECT_EQ(switched.load(), 1);
  EXPECT_TRUE(recorder_->needMirror());
  EXPECT_EQ(recorder_->gpuChainShape(), 1) << "the front camera is filtered";
  int sent = sentVideo_.load();
  ASSERT_TRUE(pumpUntil([&] { return sentVideo_.load() >= sent + 15; }, seconds(20)));

  media::DeviceOrientation::shared().setInterfaceOrientation(3);  // landscape: the second encoder
  sent = sentVideo_.load();
  ASSERT_TRUE(pumpUntil([&] { return sentVideo_.load() >= sent + 30; }, seconds(20))) << listener_->describe();
  EXPECT_EQ(listener_->count(5), 0) << "the turn must not stop the broadcast: " << listener_->describe();

  server_.stop();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 1; }, seconds(30))) << listener_->describe();
  ASSERT_TRUE(server_.start()) << server_.errorLog();
  startAndWaitForVideo(*recorder_, 30);
  recorder_->stop();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 2; }, seconds(10)));
  EXPECT_EQ(listener_->codes(), (std::vector<int>{2, 3, 4, 8, 5, 6, 3, 4, 5, 6}));
  server_.stop();

  const auto recordings = server_.recordings();
  ASSERT_EQ(recordings.size(), 2u);
  for (const auto& path : recordings) {
    SCOPED_TRACE(path);
    int exitCode = -1;
    EXPECT_EQ(kwltest::ffmpegDecodeErrors(path, &exitCode), "");
    EXPECT_EQ(exitCode, 0);
    const auto probe = kwltest::ffprobe(path, true);
    ASSERT_TRUE(probe.has_value());
    ASSERT_NE(probe->stream("video"), nullptr);
    ASSERT_NE(probe->stream("audio"), nullptr);
    double first[2] = {-1, -1}, last[2] = {-1, -1};
    int counts[2] = {0, 0};
    for (const auto& p : probe->packets) {
      const int k = p.codecType == "video" ? 0 : 1;
      EXPECT_GE(p.dts, last[k]) << p.codecType << " time stamps go backwards";
      if (first[k] < 0) first[k] = p.dts;
      last[k] = p.dts;
      ++counts[k];
    }
    EXPECT_GT(counts[0], 25);
    // The microphone's whole sound goes out: about 43 AAC packets a second of video.
    const double videoSeconds = last[0] - first[0];
    EXPECT_GE(counts[1], static_cast<int>(0.8 * 44100.0 / 1024.0 * videoSeconds))
        << videoSeconds << " s of video, " << counts[1] << " audio packets";
  }
  // The landscape part of the first recording is 654 wide.
  int exitCode = -1;
  const auto sizes = kwltest::runCommand("ffprobe -v error -select_streams v -show_entries frame=width,height -of csv=p=0 '" +
                                             recordings[0] + "' | sort -u",
                                         &exitCode);
  EXPECT_NE(sizes.find("368,654"), std::string::npos) << sizes;
  EXPECT_NE(sizes.find("654,368"), std::string::npos) << sizes;
}

// Turns back and forth faster than the encoders' 2 s key-frame interval: each encoder takes
// the stream up again with a key frame, so every picture of the recording decodes.
TEST_F(RecorderPeerTest, QuickTurnsOpenEachOrientationWithAKeyFrame) {
  recorder_ = make(server_.url("turns"), 2, true);
  ASSERT_NE(recorder_, nullptr);
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  observeWrites(*recorder_);
  startAndWaitForVideo(*recorder_, 10);
  for (const int orientation : {3, 1, 3, 1}) {  // landscape, portrait, ...
    media::DeviceOrientation::shared().setInterfaceOrientation(orientation);
    const int sent = sentVideo_.load();
    ASSERT_TRUE(pumpUntil([&] { return sentVideo_.load() >= sent + 5; }, seconds(20))) << listener_->describe();
  }
  recorder_->stop();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 1; }, seconds(10)));
  server_.stop();
  const auto recordings = server_.recordings();
  ASSERT_EQ(recordings.size(), 1u);
  recordertest::expectEachSizeOpensWithAKeyFrame(recordings[0], 5);
}

// The recording of `stream` among the server's recordings ("<stream>-<time>.flv").
std::string recordingOf(const kwltest::RtmpServer& server, const std::string& stream) {
  for (const auto& path : server.recordings()) {
    if (std::filesystem::path(path).filename().string().rfind(stream + "-", 0) == 0) return path;
  }
  return {};
}

// Video and audio packets of a recording, and the time the video spans.
struct Spans {
  int video = 0, audio = 0;
  double firstVideo = -1, lastVideo = -1, lastAudio = -1;
};
Spans spansOf(const std::string& recording) {
  Spans s;
  const auto probe = kwltest::ffprobe(recording, true);
  if (!probe) return s;
  for (const auto& p : probe->packets) {
    if (p.codecType == "video") {
      ++s.video;
      if (s.firstVideo < 0) s.firstVideo = p.dts;
      s.lastVideo = p.dts;
    } else if (p.codecType == "audio") {
      ++s.audio;
      s.lastAudio = p.dts;
    }
  }
  return s;
}

// Every frame-size code broadcasts video at its encoder size (odd sides taken one smaller,
// as a 4:2:0 encoder needs) with the sound; an encoder that refuses its size (a device whose
// encoder stops at 1280 pixels) ends the start with error 4 instead of a silent, empty
// broadcast that calls itself started.
TEST_F(RecorderPeerTest, EveryFrameSizeCodeBroadcastsAndARefusedSizeIsReported) {
  struct Row {
    std::int32_t code;
    int maximumSide;  // of the device's encoder
    int width, height;  // 0: refused
  };
  const Row rows[] = {
      {0, 8192, 144, 256}, {1, 8192, 240, 426}, {2, 8192, 368, 654},    {3, 8192, 480, 852},
      {4, 8192, 720, 1280}, {5, 8192, 1080, 1920}, {5, 1280, 0, 0},
  };
  struct RestoreEncoder {
    ~RestoreEncoder() { media::H264CompressionSession::setMaximumPictureSize(8192, 8192); }
  } restore;
  int row = 0;
  for (const auto& r : rows) {
    const std::string stream = "size" + std::to_string(row++);
    SCOPED_TRACE(stream + ": code " + std::to_string(r.code));
    media::H264CompressionSession::setMaximumPictureSize(r.maximumSide, r.maximumSide);
    listener_ = std::make_shared<Listener>();
    sentVideo_ = 0;
    recorder_ = make(server_.url(stream), r.code);
    ASSERT_NE(recorder_, nullptr);
    ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
    observeWrites(*recorder_);
    if (r.width == 0) {
      recorder_->start();
      ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 1; }, seconds(20))) << listener_->describe();
      EXPECT_EQ(listener_->errors(), (Listener::Reports{{4, "分辨率1080x1920不支持"}}));
      EXPECT_EQ(listener_->codes(), (std::vector<int>{2, 3, 5, 6}));
    } else {
      startAndWaitForVideo(*recorder_, 20);
      EXPECT_TRUE(listener_->errors().empty()) << listener_->describe();
      recorder_->stop();
      ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 1; }, seconds(10)));
    }
    recorder_->endSession();
    recorder_.reset();
  }
  server_.stop();
  row = 0;
  for (const auto& r : rows) {
    const std::string stream = "size" + std::to_string(row++);
    SCOPED_TRACE(stream + ": code " + std::to_string(r.code));
    if (r.width == 0) continue;
    const auto recording = recordingOf(server_, stream);
    ASSERT_FALSE(recording.empty());
    const auto probe = kwltest::ffprobe(recording);
    ASSERT_TRUE(probe.has_value());
    const auto* video = probe->stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, r.width);
    EXPECT_EQ(video->height, r.height);
    EXPECT_NE(probe->stream("audio"), nullptr) << "the first parameter sets start the sound";
    int exitCode = -1;
    EXPECT_EQ(kwltest::runCommand("ffmpeg -nostdin -v error -xerror -i '" + recording + "' -f null - 2>&1", &exitCode), "");
    EXPECT_EQ(exitCode, 0);
  }
}

// Either place of the beauty filter previews and broadcasts the filtered picture: the
// preview gets pictures, and the recording decodes at the encoder's size, as bright as
// the filter makes the camera's picture (about 15 levels of luma above the unfiltered
// broadcast's) and within a level or two of the other path's.
TEST_F(RecorderPeerTest, EachFilterPathPreviewsAndBroadcastsTheFilteredPicture) {
  struct Row {
    const char* stream;
    KWLBeautyFilterPath path;
    bool filterAllowed;
  };
  const Row rows[] = {
      {"gpu", KWLBeautyFilterPath::GPU, true},
      {"cpu", KWLBeautyFilterPath::CPU, true},
      {"plain", KWLBeautyFilterPath::CPU, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stream);
    listener_ = std::make_shared<Listener>();
    sentVideo_ = 0;
    auto preview = std::make_shared<KWLGPUImageRawDataOutput>(media::GPUSize{640, 480}, true);
    auto previewed = std::make_shared<std::atomic<int>>(0);
    preview->newFrameAvailableBlock = [previewed] { ++*previewed; };
    auto environment = quietEnvironment();
    environment.beautyFilterPath = row.path;
    environment.filterAllowed = row.filterAllowed;
    recorder_ = Recorder::initFilterWithServer(server_.url(row.stream), "", "", preview, nullptr, false, listener_,
                                               false, false, 2, 44100, 500000, 30, 15, true, false, environment);
    ASSERT_NE(recorder_, nullptr);
    EXPECT_EQ(recorder_->beautyFilterPath(), row.path);
    ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
    observeWrites(*recorder_);
    startAndWaitForVideo(*recorder_, 20);
    EXPECT_EQ(recorder_->gpuChainShape(), row.filterAllowed ? 1 : 2);
    recorder_->stop();
    ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 1; }, seconds(10)));
    recorder_->endSession();
    recorder_.reset();
    EXPECT_GT(previewed->load(), 0) << "the preview got pictures";
  }
  server_.stop();
  std::map<std::string, double> meanLuma;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stream);
    const auto recording = recordingOf(server_, row.stream);
    ASSERT_FALSE(recording.empty());
    const auto probe = kwltest::ffprobe(recording);
    ASSERT_TRUE(probe.has_value());
    const auto* video = probe->stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, 368);
    EXPECT_EQ(video->height, 654);
    int exitCode = -1;
    const std::string gray = kwltest::runCommand(
        "ffmpeg -nostdin -v error -xerror -i '" + recording + "' -frames:v 10 -f rawvideo -pix_fmt gray -", &exitCode);
    ASSERT_EQ(exitCode, 0);
    ASSERT_EQ(gray.size(), 10u * 368 * 654);
    double sum = 0;
    for (const char c : gray) sum += static_cast<std::uint8_t>(c);
    meanLuma[row.stream] = sum / static_cast<double>(gray.size());
  }
  EXPECT_NEAR(meanLuma["cpu"], meanLuma["gpu"], 2.0);
  EXPECT_GT(meanLuma["gpu"], meanLuma["plain"] + 8);
  EXPECT_GT(meanLuma["cpu"], meanLuma["plain"] + 8);
}

// A recorder let go while it streams (the live screen's destructor ends the session without
// a stop) closes its connection: the server sees the publisher leave.
TEST_F(RecorderPeerTest, ARecorderLetGoWhileStreamingClosesItsConnection) {
  enum class Release { Unknown = 0, EndSessionThenLetGo, LetGoOnly };
  for (const auto release : {Release::EndSessionThenLetGo, Release::LetGoOnly}) {
    SCOPED_TRACE(release == Release::EndSessionThenLetGo ? "endSession, then let go" : "let go without endSession");
    listener_ = std::make_shared<Listener>();
    recorder_ = make(server_.url(release == Release::EndSessionThenLetGo ? "ended" : "dropped"));
    ASSERT_NE(recorder_, nullptr);
    ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
    observeWrites(*recorder_);
    startAndWaitForVideo(*recorder_, 5);
    EXPECT_EQ(recordertest::establishedConnectionsTo(server_.port()), 1);
    if (release == Release::EndSessionThenLetGo) recorder_->endSession();
    recorder_.reset();
    EXPECT_TRUE(pumpUntil([&] { return recordertest::establishedConnectionsTo(server_.port()) == 0; }, seconds(10)))
        << "the server still holds the recorder's connection";
  }
}

// A start while the server is away says so (code 8) and claims nothing before the server
// takes the stream; it keeps trying by itself, and once the server is back the stream goes
// out headers first, so the recording decodes from its first picture. A stop while it still
// tries ends the tries.
TEST_F(RecorderPeerTest, AStartWhileTheServerIsAwayWaitsForItThenStreams) {
  recorder_ = make(server_.url("away"));
  ASSERT_NE(recorder_, nullptr);
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  observeWrites(*recorder_);
  server_.stop();
  recorder_->start();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(8) == 1; }, seconds(15))) << listener_->describe();
  EXPECT_FALSE(listener_->waitFor([&] { return listener_->count(4) > 0; }, seconds(3))) << listener_->describe();
  EXPECT_EQ(recorder_->state(), Recorder::Preparing);
  EXPECT_EQ(sentVideo_.load(), 0);

  ASSERT_TRUE(server_.start()) << server_.errorLog();
  // The pauses between tries are bounded: the stream is taken up well within 10 s.
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(4) == 1; }, seconds(10))) << listener_->describe();
  ASSERT_TRUE(pumpUntil([&] { return sentVideo_.load() >= 30; }, seconds(30))) << listener_->describe();
  recorder_->stop();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 1; }, seconds(10)));
  EXPECT_EQ(listener_->codes(), (std::vector<int>{2, 3, 8, 4, 5, 6}));

  server_.stop();
  const auto recordings = server_.recordings();
  ASSERT_EQ(recordings.size(), 1u);
  int exitCode = -1;
  EXPECT_EQ(kwltest::ffmpegDecodeErrors(recordings[0], &exitCode), "");
  EXPECT_EQ(exitCode, 0);
  const auto probe = kwltest::ffprobe(recordings[0], true);
  ASSERT_TRUE(probe.has_value());
  EXPECT_NE(probe->stream("video"), nullptr);
  EXPECT_NE(probe->stream("audio"), nullptr);

  // Away again, and stopped while trying: the stop ends it, and a server coming back later
  // gets nothing.
  recorder_->start();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(8) == 2; }, seconds(15))) << listener_->describe();
  recorder_->stop();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 2; }, seconds(10))) << listener_->describe();
  ASSERT_TRUE(server_.start()) << server_.errorLog();
  EXPECT_FALSE(listener_->waitFor([&] { return listener_->count(4) == 2; }, seconds(3))) << listener_->describe();
  EXPECT_TRUE(recorder_->isStoppped());
  EXPECT_EQ(recordertest::establishedConnectionsTo(server_.port()), 0);
}

// The live screen replaces its recorder: the older one's teardown, coming after the newer
// one started, leaves the newer broadcast's sound running (the audio queue is process-wide).
TEST_F(RecorderPeerTest, AnOlderRecordersTeardownLeavesTheNewerBroadcastItsSound) {
  auto make2 = [&](const std::string& stream, const std::shared_ptr<Listener>& listener) {
    auto preview = std::make_shared<KWLGPUImageRawDataOutput>(media::GPUSize{640, 480}, true);
    return Recorder::initFilterWithServer(server_.url(stream), "", "", preview, nullptr, false, listener, false, false,
                                          2, 44100, 500000, 30, 15, true, false, quietEnvironment());
  };
  auto olderListener = std::make_shared<Listener>();
  auto older = make2("older", olderListener);
  ASSERT_NE(older, nullptr);
  ASSERT_TRUE(olderListener->waitFor([&] { return olderListener->count(2) == 1; }, seconds(10)));
  // The older broadcast runs with its sound, so that it has an audio encoder of its own.
  auto olderStats = std::make_shared<CountingStatistics>();
  older->addRecorderStatistics(olderStats);
  older->start();
  ASSERT_TRUE(olderListener->waitFor([&] { return olderListener->count(4) == 1; }, seconds(20)));
  ASSERT_TRUE(pumpUntil([&] { return olderStats->audioSent.load() >= 10; }, seconds(20))) << olderListener->describe();
  older->stop();
  ASSERT_TRUE(olderListener->waitFor([&] { return olderListener->count(6) == 1; }, seconds(10)));

  recorder_ = make2("newer", listener_);
  ASSERT_NE(recorder_, nullptr);
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  auto stats = std::make_shared<CountingStatistics>();
  recorder_->addRecorderStatistics(stats);
  observeWrites(*recorder_);
  startAndWaitForVideo(*recorder_, 10);
  older->endSession();
  older.reset();
  const int sent = sentVideo_.load();
  ASSERT_TRUE(pumpUntil([&] { return sentVideo_.load() >= sent + 45; }, seconds(20))) << listener_->describe();
  recorder_->stop();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 1; }, seconds(10)));
  server_.stop();

  const auto recording = recordingOf(server_, "newer");
  ASSERT_FALSE(recording.empty());
  const auto spans = spansOf(recording);
  const double videoSeconds = spans.lastVideo - spans.firstVideo;
  ASSERT_GT(videoSeconds, 2.5);
  EXPECT_GE(spans.audio, static_cast<int>(0.8 * 44100.0 / 1024.0 * videoSeconds))
      << videoSeconds << " s of video, " << spans.audio << " audio packets";
  EXPECT_GT(spans.lastAudio, spans.lastVideo - 1.0) << "the sound went on to the end";
}

// A start whose bit-rate manager is still on its way (the global queue is busy) when a stop
// comes: the manager never ticks after the broadcast.
TEST_F(RecorderPeerTest, ABitrateManagerStartThatAStopOvertookNeverTicks) {
  recorder_ = make(server_.url("overtaken"));
  ASSERT_NE(recorder_, nullptr);
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  auto reads = std::make_shared<std::atomic<int>>(0);
  recorder_->adaptVideoBitrateToNetworkWithManager(
      std::make_shared<RTAdaptiveBitrateManager>(
          [reads](const std::string&) -> foundation::Result<std::optional<net::TcpSendState>> {
            ++*reads;
            return std::optional<net::TcpSendState>{};
          }),
      500000);
  // More tasks than the global queue has threads, all held: what is posted after them waits.
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  for (int i = 0; i < 8; ++i) foundation::globalQueue().async([held] { held.wait(); });
  recorder_->start();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(4) == 1; }, seconds(20))) << listener_->describe();
  recorder_->stop();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) == 1; }, seconds(10)));
  release.set_value();
  EXPECT_FALSE(pumpUntil([&] { return reads->load() > 1; }, std::chrono::milliseconds(1500)))
      << reads->load() << " ticks after the broadcast";
}

// A microphone that never delivers: after the readiness time-out the listener hears error 2;
// a microphone that comes later still makes the recorder ready.
TEST_F(RecorderTest, ReadinessWithoutTheMicrophoneTimesOutWithError2) {
  auto microphone = std::make_shared<HeldMicrophone>();
  media::Microphone::setCurrent(microphone);
  struct OpenAtTheEnd {  // so that the session can end however the test ends
    std::shared_ptr<HeldMicrophone> microphone;
    ~OpenAtTheEnd() { microphone->open(); }
  } openAtTheEnd{microphone};
  auto environment = quietEnvironment();
  environment.readinessTimeout = std::chrono::milliseconds(300);
  recorder_ = make("rtmp://127.0.0.1:1/live/silent", 2, false, environment);
  ASSERT_NE(recorder_, nullptr);
  ASSERT_TRUE(listener_->waitFor([&] { return !listener_->errors().empty(); }, seconds(5))) << listener_->describe();
  EXPECT_EQ(listener_->errors(), (Listener::Reports{{2, "访问麦克风失败"}}));
  EXPECT_EQ(recorder_->state(), Recorder::AwaitingMicrophone);
  EXPECT_TRUE(listener_->states().empty());
  microphone->open();
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  EXPECT_EQ(listener_->errors().size(), 1u);
}

// The session ended while the recorder still waits for the microphone's first sound (the
// live screen closed before the recorder was ready): the recorder is stopped at once, not
// waiting for a sound that the ended capture can no longer bring.
TEST_F(RecorderTest, AnEndWhileWaitingForTheMicrophoneLeavesTheRecorderStopped) {
  struct SilentMicrophone : media::Microphone {
    int sampleRate() const override { return 44100; }
    bool read(std::int16_t*, std::size_t) override { return false; }
  };
  media::Microphone::setCurrent(std::make_shared<SilentMicrophone>());
  auto environment = quietEnvironment();
  environment.readinessTimeout = std::chrono::minutes(10);
  recorder_ = make("rtmp://127.0.0.1:1/live/silent", 2, false, environment);
  ASSERT_NE(recorder_, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return recorder_->state() == Recorder::AwaitingMicrophone; }, seconds(20)));
  recorder_->endSession();
  EXPECT_TRUE(recorder_->isStoppped()) << "state " << recorder_->state();
  EXPECT_TRUE(listener_->errors().empty()) << listener_->describe();
}

// The preview keeps the picture's aspect ratio and fills the view.
TEST_F(RecorderTest, ThePreviewFillsTheView) {
  recorder_ = make("rtmp://127.0.0.1:1/live/fill");
  ASSERT_NE(recorder_, nullptr);
  EXPECT_EQ(preview_->fillMode(), media::GPUFillMode::PreserveAspectRatioAndFill);
}

// The two file-saving slots: a writer in its slot saves nothing while its switch is off (as
// the recorder is built); switched on, the encoded stream lands in its file as Annex-B that
// opens with the parameter sets and decodes, and the camera's frames make a movie.
TEST_F(RecorderPeerTest, TheSavingSlotsWriteOnlyWhileTheirSwitchesAreOn) {
  recorder_ = make(server_.url("saving"));
  ASSERT_NE(recorder_, nullptr);
  EXPECT_FALSE(recorder_->saveEncodedStream());
  EXPECT_FALSE(recorder_->saveMovie());
  ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(2) == 1; }, seconds(10)));
  auto stream = std::make_shared<KWLFileWriter>();
  stream->createFile("saved.264");
  auto movie = std::make_shared<KWLAssetWriter>();
  movie->startVideoWriter();
  recorder_->setFileWriter(stream);
  recorder_->setAssetWriter(movie);
  observeWrites(*recorder_);
  auto broadcast = [&](int frames) {
    startAndWaitForVideo(*recorder_, frames);
    const int stopped = listener_->count(6);
    recorder_->stop();
    ASSERT_TRUE(listener_->waitFor([&] { return listener_->count(6) > stopped; }, seconds(10)));
  };
  broadcast(5);
  EXPECT_EQ(std::filesystem::file_size(stream->filePath()), 0u) << "switched off: nothing saved";

  recorder_->setSaveEncodedStream(true);
  recorder_->setSaveMovie(true);
  broadcast(20);
  recorder_->setSaveEncodedStream(false);
  recorder_->setSaveMovie(false);
  ASSERT_TRUE(pumpUntil([&] { return recorder_->isStoppped(); }, seconds(10)));
  stream->closeFile();
  movie->stopVideoWriter();

  std::ifstream in(stream->filePath(), std::ios::binary);
  std::vector<unsigned char> head(5);
  in.read(reinterpret_cast<char*>(head.data()), 5);
  EXPECT_EQ(head, (std::vector<unsigned char>{0, 0, 0, 1, 0x67})) << "the sequence parameter set first";
  int exitCode = -1;
  const auto frames = kwltest::runCommand("ffprobe -v error -f h264 -count_frames -select_streams v -show_entries "
                                          "stream=nb_read_frames,width,height -of csv=p=0 '" + stream->filePath() + "'",
                                          &exitCode);
  EXPECT_EQ(exitCode, 0) << frames;
  EXPECT_NE(frames.find("368,654"), std::string::npos) << frames;
  const auto saved = kwltest::ffprobe(foundation::joinPath(foundation::DataRoot::shared().documents(), "video.mp4"));
  ASSERT_TRUE(saved.has_value());
  const auto* video = saved->stream("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->width, 360);
  EXPECT_EQ(video->height, 640);
  EXPECT_GT(saved->duration, 0.3) << "the camera's frames while switched on";
}

}  // namespace
