// The live screen with a real recorder (synthetic camera and microphone, Mesa, x264) that
// publishes to nginx, against the fake API server: publishing starts while the options are
// shown, the start goes live only after the server start, pings carry the statistics,
// the preview shows the test picture, closing ends the capture and shows the finish screen,
// and a close while the recorder prepares never leaves the capture on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include "app/core/KWLShellHooks.h"
#include "app/core/UIDevice+KWLAdditions.h"
#include "broadcast/KWLBroadcastFinishedController.h"
#include "broadcast/KWLBroadcastFinishedView.h"
#include "broadcast/KWLBroadcastOptionViewController.h"
#include "broadcast/KWLBroadcastPreviewView.h"
#include "broadcast/KWLBroadcastViewController.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "broadcast/KWLStartBroadcastView.h"
#include "models/app/KWLBroadcast.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/SyntheticMicrophone.h"
#include "platform/media/gl/GLContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "streaming/KWLRecorderStatisticsServices.h"
#include "streaming/Recorder.h"
#include "tests/broadcast/LiveStage.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/support/RtmpServer.h"
#include "tests/support/TestEnvironment.h"

using foundation::Value;

namespace kwltest {
namespace {

// The mean green of the preview picture over a band of rows (from, to: fractions of the
// height) and of columns. The test picture's green grows from its top to its bottom and
// does not change across, so an upright picture has a dark top band and a light bottom band.
double meanGreen(const ui::Image& image, double rowFrom, double rowTo, double columnFrom, double columnTo) {
  double sum = 0;
  int n = 0;
  for (int y = static_cast<int>(rowFrom * image.pixelHeight()); y < static_cast<int>(rowTo * image.pixelHeight()); y += 4) {
    for (int x = static_cast<int>(columnFrom * image.pixelWidth()); x < static_cast<int>(columnTo * image.pixelWidth());
         x += 4) {
      sum += (image.pixelAt(x, y) >> 16) & 0xFF;
      ++n;
    }
  }
  return n ? sum / n : 0;
}

// Reachability as the test tells it: each report goes to whoever watches.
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

// The mean difference of green between horizontally neighbouring pixels: high for the
// test picture's sharp stripes, low once blurred.
double edgeEnergy(const ui::Image& image) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < image.pixelHeight(); y += 7) {
    for (int x = 1; x < image.pixelWidth(); ++x) {
      sum += std::abs(static_cast<int>((image.pixelAt(x, y) >> 16) & 0xFF) - static_cast<int>((image.pixelAt(x - 1, y) >> 16) & 0xFF));
      ++n;
    }
  }
  return n ? sum / n : 0;
}

class LiveScreenTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    std::string why;
    if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
    if (!RtmpServer::available()) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module is not installed");
    ASSERT_TRUE(rtmp.start()) << rtmp.errorLog();
    setUpLiveStage();
    // A broadcaster who answered the photo question on an earlier opening.
    foundation::UserDefaults::standard().setBool(kIsNotFirstRecordBroadcastKey, true);
    signIn(42);
    const std::string create = R"({"meta": {"code": 200}, "data": {"broadcast": {"id": 7},
      "credential": "kwl:s3cr3t", "push_url": ")" + rtmp.url("7") + R"(", "gopro_readme_url": ""}})";
    api.route("/api/v4/createBroadcast", FakeReply::json(create));
    api.route("/api/v4/updateBroadcast", FakeReply::json(R"({"meta": {"code": 200}, "data": {"broadcast": {"id": 7}}})"));
    api.route("/api/v4/startBroadcast", FakeReply::json(R"({"meta": {"code": 200}, "data": {}})"));
    api.route("/api/v4/readBroadcast", FakeReply::json(R"({"meta": {"code": 200}, "data": {"broadcast": {"id": 7,
      "is_live": true, "n_watched": 1234, "n_likes": 56, "station_notes_generated": 7}}})"));
    api.route("/api/v4/pingBroadcast", FakeReply::json(R"({"meta": {"code": 200}, "data": {}})"));
    api.route("/api/v4/stopBroadcast", FakeReply::json(R"({"meta": {"code": 200}, "data": {"broadcast": {"id": 7}}})"));
    api.route("/api/v4/getBroadcastActivities", FakeReply::json(R"({"meta": {"n_next_fetch_ms": 100000},
      "data": {"broadcast": {"id": 7, "is_live": true, "n_watched": 1234, "n_likes": 56}}})"));

    root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    KWLShellHooks::setDismissAllVideoPlayers([this](std::function<void()> completion) {
      root->dismissViewController(false, std::move(completion));
    });
    model = std::make_shared<KWLBroadcastViewModel>();
    screen = std::make_shared<KWLBroadcastViewController>(model);
    auto environment = std::make_shared<RecorderEnvironment>();
    environment->lookForGoPro = false;
    environment->networkWatch = recorderReachability;
    screen->setRecorderEnvironment(environment);
    screen->setNetworkWatch(screenReachability);
  }
  void TearDown() override {
    stopLiveScreen(screen);
    screen.reset();
    model.reset();
    KWLShellHooks::setDismissAllVideoPlayers(nullptr);
    media::Microphone::setCurrent(nullptr);
    rtmp.stop();
    RoomTest::TearDown();
  }
  void open() {
    root->presentViewController(screen, false);
    window->layoutIfNeeded();
  }
  void render(const std::string& name) {
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    std::set<std::uint32_t> colours;
    for (int y = 0; y < renderer.pixelHeight(); y += 3) {
      for (int x = 0; x < renderer.pixelWidth(); x += 3) colours.insert(renderer.pixelAt(x, y));
    }
    EXPECT_GT(colours.size(), 12u) << name << " looks blank";
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      std::filesystem::create_directories(keep);
      EXPECT_TRUE(renderer.writePng(std::string(keep) + "/" + name + ".png").ok());
    }
  }
  std::size_t count(const char* path) { return api.requestsTo(path).size(); }
  // Opens the screen, waits for publishing and starts the broadcast with a title.
  void goLive() {
    open();
    ASSERT_TRUE(pumpUntil([&] { return model->steamingState.get() == 4; }, std::chrono::seconds(30)));
    auto options = screen->optionViewController();
    ASSERT_TRUE(options);
    options->startView()->textField().setText("恢复测试");
    options->startView()->startButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(pumpUntil([&] { return model->didStartBroadcast(); }));
  }

  RtmpServer rtmp;
  // The recorder and the live screen each watch reachability; a network change reaches both.
  std::shared_ptr<ScriptedNetworkWatch> recorderReachability = std::make_shared<ScriptedNetworkWatch>();
  std::shared_ptr<ScriptedNetworkWatch> screenReachability = std::make_shared<ScriptedNetworkWatch>();
  void networkBecomes(int status) {
    recorderReachability->report(status);
    screenReachability->report(status);
    drainMainQueue();
  }
  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<KWLBroadcastViewModel> model;
  std::shared_ptr<KWLBroadcastViewController> screen;
};

TEST_F(LiveScreenTest, PublishesWhileOptionsShowGoesLiveOnStartAndEndsOnFinishScreen) {
  open();
  ASSERT_TRUE(pumpUntil([&] { return model->steamingState.get() == 4; }, std::chrono::seconds(30)))
      << "publishing starts while the options are shown; state " << model->steamingState.get();
  auto options = screen->optionViewController();
  ASSERT_TRUE(options);
  ui::Button& start = options->startView()->startButton();
  EXPECT_TRUE(start.isEnabled());
  EXPECT_EQ(start.titleForState(ui::ControlStates::Normal), "开始直播");
  EXPECT_TRUE(model->topInfoArray.get().empty()) << "not live before the server start";
  ASSERT_TRUE(pumpUntil([&] { return screen->previewView()->shownFrameCount() > 2; }));
  {
    // The picture stands upright in portrait: not turned across, not upside down.
    const auto picture = screen->previewView()->image();
    ASSERT_TRUE(picture);
    EXPECT_LT(picture->pixelWidth(), picture->pixelHeight());
    EXPECT_GT(meanGreen(*picture, 0.75, 0.95, 0, 1) - meanGreen(*picture, 0.25, 0.45, 0, 1), 60);
    EXPECT_LT(std::abs(meanGreen(*picture, 0.3, 0.9, 0, 0.3) - meanGreen(*picture, 0.3, 0.9, 0.7, 1)), 30);
  }
  render("broadcast_options");

  options->startView()->textField().setText("我的第一场直播");
  start.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  start.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);  // a second tap while pending
  EXPECT_FALSE(start.isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return model->didStartBroadcast(); }))
      << "updateBroadcast asked " << count("/api/v4/updateBroadcast") << ", startBroadcast asked "
      << count("/api/v4/startBroadcast") << ", publishing state " << model->steamingState.get()
      << ", the start button " << (start.isEnabled() ? "enabled again" : "still waiting");
  advanceSeconds(0.3);  // the options fade out
  ASSERT_TRUE(pumpUntil([&] { return !screen->optionViewController(); })) << "the options hide after the start";
  EXPECT_EQ(count("/api/v4/updateBroadcast"), 1u);
  EXPECT_EQ(count("/api/v4/startBroadcast"), 1u);
  const Value update = foundation::parseJson(api.requestsTo("/api/v4/updateBroadcast")[0].body).value_or(Value());
  EXPECT_EQ(update["title"], "我的第一场直播");
  EXPECT_EQ(update["broadcast_id"], 7);
  EXPECT_EQ(model->topInfoArray.get(), std::vector<std::string>{"你正在直播"});

  advanceSeconds(2);
  ASSERT_TRUE(pumpUntil([&] { return count("/api/v4/pingBroadcast") == 1; }));
  const Value ping = foundation::parseJson(api.requestsTo("/api/v4/pingBroadcast")[0].body).value_or(Value());
  EXPECT_EQ(ping["broadcast_id"], 7);
  EXPECT_GT(ping.size(), 3u) << ping.dump();
  render("broadcast_live");

  {
    // A double tap on the picture, through the overlay's empty middle, switches the camera
    // (once the vote tip, which takes the first tap, is gone).
    const ui::Point middle{window->bounds().width() / 2, window->bounds().height() / 2};
    auto tap = [&](int id) {
      auto* hit = window->sendTouches(ui::TouchPhase::Began, {{id, middle}});
      window->sendTouches(ui::TouchPhase::Ended, {{id, middle}});
      return hit;
    };
    tap(300);
    advanceSeconds(1);
    drainMainQueue();
    const bool front = model->cameraFront.get();
    EXPECT_EQ(tap(301), screen->carrierView().get()) << "the overlay passes the tap to the camera picture";
    advanceSeconds(0.1);
    tap(302);
    ASSERT_TRUE(pumpUntil([&] { return model->cameraFront.get() != front; })) << "the double tap switched nothing";
    // The back camera's picture stands upright too.
    const auto shown = screen->previewView()->shownFrameCount();
    ASSERT_TRUE(pumpUntil([&] { return screen->previewView()->shownFrameCount() > shown + 3; }));
    const auto picture = screen->previewView()->image();
    ASSERT_TRUE(picture);
    EXPECT_GT(meanGreen(*picture, 0.75, 0.95, 0, 1) - meanGreen(*picture, 0.25, 0.45, 0, 1), 60) << "upside down";
  }

  ASSERT_TRUE(pumpUntil([&] { return model->broadcast.get() && model->broadcast.get()->watched(); }));
  screen->dismiss();
  // The bound only ends a hang: with the recorder and the encoders still busy the request
  // has taken over 10 s to arrive on a heavily loaded machine.
  ASSERT_TRUE(pumpUntil([&] { return count("/api/v4/stopBroadcast") == 1; }, std::chrono::seconds(30)));
  ASSERT_TRUE(pumpUntil([&] { return screen->didEndSession(); }, std::chrono::seconds(20)))
      << "the capture ends after the recorder stops";
  auto finished = std::dynamic_pointer_cast<KWLBroadcastFinishedController>(root->presentedViewControllerShared());
  ASSERT_TRUE(finished) << "the finish screen follows a started broadcast";
  advanceSeconds(0.5);  // the presentation animates
  window->layoutIfNeeded();
  EXPECT_EQ(finished->balanceMainView()->viewerNumLabel().text(), "1,234");
  EXPECT_EQ(finished->balanceMainView()->receivedLikeNumLabel().text(), "56");
  {
    // The backdrop is the last preview picture, blurred: its stripes are smoothed away.
    const auto blurred = finished->blurredPicture();
    const auto original = screen->previewView()->image();
    ASSERT_TRUE(blurred && original);
    EXPECT_LT(edgeEnergy(*blurred), edgeEnergy(*original) / 4);
    EXPECT_GT(edgeEnergy(*blurred), 0) << "a picture, not a flat colour";
  }
  render("broadcast_finished");
  advanceSeconds(10);
  drainMainQueue();
  EXPECT_EQ(count("/api/v4/pingBroadcast"), 1u) << "no ping after closing";
}

// A device model that cannot afford the beauty filter (an iPhone 5 or 5C) gets
// the plain chain from the live screen's recorder; the preview keeps the picture's aspect
// ratio and fills the view.
TEST_F(LiveScreenTest, AnIphone5PreviewsAndBroadcastsWithoutTheFilter) {
  struct RestoreModel {
    ~RestoreModel() { kwl_setPlatformString(std::nullopt); }
  } restore;
  kwl_setPlatformString(std::string("iPhone5,2"));
  open();
  ASSERT_TRUE(pumpUntil([&] { return screen->recorder() != nullptr; }));
  EXPECT_EQ(screen->recorder()->gpuChainShape(), 2) << "KWLGPUImageChain::Shape::Plain";
  ASSERT_TRUE(pumpUntil([&] { return screen->previewView()->shownFrameCount() > 0; }, std::chrono::seconds(20)));
  EXPECT_EQ(screen->previewView()->contentMode(), ui::ContentMode::ScaleAspectFill);
}

TEST_F(LiveScreenTest, ClosingBeforeTheStartEndsTheCaptureWithoutFinishScreen) {
  open();
  ASSERT_TRUE(pumpUntil([&] { return screen->recorder() != nullptr; }));
  screen->dismiss();  // the recorder is still getting ready
  ASSERT_TRUE(pumpUntil([&] { return screen->didEndSession() && screen->recorder()->isStoppped(); },
                        std::chrono::seconds(20)));
  ASSERT_TRUE(pumpUntil([&] { return count("/api/v4/stopBroadcast") == 1; }));
  // A readiness report that arrives after the close starts nothing.
  for (int i = 0; i < 20; ++i) drainMainQueue();
  EXPECT_TRUE(screen->recorder()->isStoppped());
  EXPECT_FALSE(root->presentedViewControllerShared()) << "no finish screen for a broadcast that never started";
}

TEST_F(LiveScreenTest, ServerRestartMidBroadcastResumesTheStreamAndStaysLive) {
  goLive();
  rtmp.stop();
  ASSERT_TRUE(pumpUntil([&] { return model->steamingState.get() == 6; }, std::chrono::seconds(30)))
      << "the lost connection stops the stream";

  EXPECT_EQ(model->topInfoArray.get(), std::vector<std::string>{"你掉线了"});
  EXPECT_TRUE(model->isPingFailTimerArmed()) << "the close timer guards a stream that never comes back";
  EXPECT_FALSE(model->isPinging());
  ASSERT_TRUE(rtmp.start()) << rtmp.errorLog();
  advanceSeconds(KWLBroadcastViewController::kFirstReconnectDelaySeconds);
  ASSERT_TRUE(pumpUntil([&] { return model->steamingState.get() == 4; }, std::chrono::seconds(30)))
      << "the stream resumes; state " << model->steamingState.get();
  EXPECT_EQ(model->topInfoArray.get(), std::vector<std::string>{"你正在直播"});
  EXPECT_TRUE(model->isPinging());
  advanceSeconds(2);
  ASSERT_TRUE(pumpUntil([&] { return !model->isPingFailTimerArmed(); })) << "a successful ping disarms the timer";
  advanceSeconds(30);
  drainMainQueue();
  EXPECT_FALSE(screen->didExitRecorder()) << "the screen stays live";
}

TEST_F(LiveScreenTest, ARefusedEncoderSizeKeepsItsMessageAndIsNotTriedAgain) {
  goLive();
  // What the recorder reports when the encoder refuses its size: the error, then its stop.
  screen->streamingErrorWithMessage(4, "分辨率480x852不支持");
  screen->streamingStateChanged(6, "Streaming stopped.");
  ASSERT_TRUE(pumpUntil([&] { return model->steamingState.get() == 6; }));
  EXPECT_EQ(model->topInfoArray.get(), std::vector<std::string>{"分辨率480x852不支持"});
  for (int i = 0; i < 10; ++i) {
    advanceSeconds(1);
    drainMainQueue();
  }
  EXPECT_EQ(screen->reconnectAttempts(), 0) << "the same size would be refused again";
  EXPECT_EQ(model->topInfoArray.get(), std::vector<std::string>{"分辨率480x852不支持"});
}

TEST_F(LiveScreenTest, ServerThatNeverComesBackClosesAfterBoundedRetries) {
  goLive();
  rtmp.stop();
  ASSERT_TRUE(pumpUntil([&] { return model->steamingState.get() == 6; }, std::chrono::seconds(30)));
  // Retries at 2 s, 3 s, 4.5 s... each fails; the 25 s timer closes the screen regardless.
  for (int i = 0; i < 26 && !screen->didExitRecorder(); ++i) {
    advanceSeconds(1);
    drainMainQueue();
  }
  ASSERT_TRUE(pumpUntil([&] { return screen->didExitRecorder(); })) << "closed by the 25 s timer";
  EXPECT_LE(screen->reconnectAttempts(), KWLBroadcastViewController::kMaxReconnectAttempts);
  ASSERT_TRUE(pumpUntil([&] { return screen->didEndSession(); }, std::chrono::seconds(20)));
}

TEST_F(LiveScreenTest, ReturningFromTheBackgroundRestartsTheRecorder) {
  goLive();
  auto& center = foundation::NotificationCenter::defaultCenter();
  center.post(ui::kApplicationDidEnterBackgroundNotification);
  EXPECT_EQ(screen->broadcastState(), 4);
  screen->stopStreamer();  // the capture stops in the background
  ASSERT_TRUE(pumpUntil([&] { return screen->recorder()->isStoppped(); }, std::chrono::seconds(20)));
  center.post(ui::kApplicationDidBecomeActiveNotification);
  EXPECT_EQ(screen->broadcastState(), 5);
  ASSERT_TRUE(pumpUntil([&] { return screen->broadcastState() == 0 && model->steamingState.get() == 4; },
                        std::chrono::seconds(30)))
      << "the recorder streams again";
  EXPECT_TRUE(model->isPinging());
}

TEST_F(LiveScreenTest, NetworkChangeAfterALostConnectionRestartsTheRecorderAtTheNetworksRate) {
  goLive();
  networkBecomes(2);  // the first report only records the kind
  const std::int64_t builtRate = screen->recorder()->videoBitRate();
  networkBecomes(1);  // Wi-Fi to cellular while streaming: no restart
  EXPECT_EQ(screen->recorder()->state(), Recorder::Streaming);
  EXPECT_EQ(screen->recorder()->videoBitRate(), builtRate);
  EXPECT_EQ(screen->broadcastState(), 0);

  networkBecomes(0);  // the recorder reports no internet and stops
  ASSERT_TRUE(pumpUntil([&] { return screen->broadcastState() == 3 && screen->recorder()->isStoppped(); },
                        std::chrono::seconds(20)));
  EXPECT_FALSE(model->isPinging());
  networkBecomes(2);  // back on Wi-Fi: stop, wait, the Wi-Fi rate, start
  ASSERT_TRUE(pumpUntil([&] { return screen->broadcastState() == 0 && model->steamingState.get() == 4; },
                        std::chrono::seconds(30)))
      << "the recorder streams again; state " << model->steamingState.get();
  EXPECT_EQ(screen->recorder()->videoBitRate(), KWLBroadcastViewController::kWifiBitRate);
  EXPECT_TRUE(model->isPinging()) << "pings restart with the stream";
  EXPECT_EQ(model->topInfoArray.get(), std::vector<std::string>{"你正在直播"});

  networkBecomes(0);
  ASSERT_TRUE(pumpUntil([&] { return screen->broadcastState() == 3 && screen->recorder()->isStoppped(); },
                        std::chrono::seconds(20)));
  networkBecomes(1);  // back on cellular
  ASSERT_TRUE(pumpUntil([&] { return screen->broadcastState() == 0 && model->steamingState.get() == 4; },
                        std::chrono::seconds(30)));
  EXPECT_EQ(screen->recorder()->videoBitRate(), KWLBroadcastViewController::kCellularBitRate);
}

TEST(LiveScreenSettings, FrameSizeAndBitRateByNetworkAndPreference) {
  struct Row {
    std::int32_t network;
    std::optional<std::int64_t> preferred;
    std::int32_t frameSize;
    std::int64_t bitRate;
  };
  const Row rows[] = {
      {1, std::nullopt, 2, 512000}, {2, std::nullopt, 2, 716800}, {-1, std::nullopt, 2, 716800},
      {0, std::nullopt, 2, 716800}, {1, 480, 3, 512000},          {1, 720, 4, 1048576},
      {2, 1080, 5, 4194304},        {1, 360, 2, 512000},          {2, 360, 2, 716800},
  };
  for (const Row& row : rows) {
    const auto [frameSize, bitRate] = KWLBroadcastViewController::recorderSettings(row.network, row.preferred);
    EXPECT_EQ(frameSize, row.frameSize) << row.network << " " << row.preferred.value_or(-1);
    EXPECT_EQ(bitRate, row.bitRate) << row.network << " " << row.preferred.value_or(-1);
  }
}

TEST(StartPanelTitle, LengthRules) {
  struct Row {
    const char* title;
    bool ok;
  };
  for (const Row& row : {Row{"", true}, Row{"   ", true}, Row{"abc", false}, Row{"abcd", true},
                         Row{"12345678901234567890", true}, Row{"123456789012345678901", false},
                         Row{"#topic ab", false}, Row{"#topic", true}, Row{"#topic ", true}, Row{"  abcd  ", true},
                         Row{"直播一下", true}}) {
    EXPECT_EQ(KWLBroadcastOptionViewController::titleIsAcceptable(row.title), row.ok) << row.title;
  }
}

}  // namespace
}  // namespace kwltest
