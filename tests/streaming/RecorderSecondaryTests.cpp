// The recorder's second form, without the GPU chain: the destination built from server and
// credentials, the capture preview layer in a plain view showing the camera, its turns and
// moves, the portrait cut it keeps one picture for, and the file-based encoder's frames
// and decoder configuration reaching a real RTMP server (nginx).
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/media/CaptureDevice.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticMicrophone.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "streaming/KWLRecorderStatisticsCallback.h"
#include "streaming/Recorder.h"
#include "streaming/RecorderPreviewLayer.h"
#include "streaming/encoders/RTH264Encoder.h"
#include "tests/streaming/RecorderTestSupport.h"
#include "tests/support/RtmpServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using std::chrono::seconds;
using kwltest::pumpUntil;
using recordertest::Listener;
using Reports = std::vector<std::pair<int, std::string>>;

// Sizes of the writes that went out, by data type (1 video, 0 audio).
class SendLog : public KWLRecorderStatisticsCallback {
 public:
  void updateLostPacket(std::int64_t total, std::int64_t) override { totalLost.store(total); }
  void updateSendPacket(std::int64_t size, std::uint64_t dataType) override {
    std::lock_guard lock(mutex_);
    (dataType == 1 ? video_ : audio_).push_back(size);
  }
  void increaseDropFrame() override {}
  void increaseVideoPacket() override { ++videoPackets; }
  std::vector<std::int64_t> video() const {
    std::lock_guard lock(mutex_);
    return video_;
  }
  std::size_t audioCount() const {
    std::lock_guard lock(mutex_);
    return audio_.size();
  }
  std::atomic<int> videoPackets{0};
  std::atomic<std::int64_t> totalLost{0};

 private:
  mutable std::mutex mutex_;
  std::vector<std::int64_t> video_, audio_;
};

class RecorderWithoutChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media::Microphone::setCurrent(std::make_shared<media::SyntheticMicrophone>(44100, 440.0, media::MicrophonePacing::RealTime));
    media::CaptureDevice::setDevices(media::CaptureDevice::defaultDevices());
    media::DeviceOrientation::shared().setInterfaceOrientation(3);
  }
  void TearDown() override {
    if (recorder) {
      if (recorder->state() == Recorder::Streaming) {
        recorder->stop();
        pumpUntil([&] { return recorder->isStoppped(); }, seconds(10));
      }
      recorder->endSession();
      recorder.reset();
    }
    media::Microphone::setCurrent(nullptr);
    media::DeviceOrientation::shared().setInterfaceOrientation(1);
  }
  std::shared_ptr<Recorder> make(const std::string& server, const std::string& user, const std::string& password,
                                 std::shared_ptr<ui::View> preview) {
    Recorder::Environment quiet;
    quiet.lookForGoPro = false;
    return Recorder::initWithServer(server, user, password, std::move(preview), false, listener, false, false, 2, 44100,
                                    500000, 30, 15, true, quiet);
  }
  void waitUntilReady() {
    ASSERT_TRUE(listener->waitFor([&] { return listener->count(2) == 1; }, seconds(10))) << listener->describe();
  }

  kwltest::TempDataRoot root;
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
  std::shared_ptr<Recorder> recorder;
};

TEST_F(RecorderWithoutChainTest, PreviewLayerShowsTheCameraInThePlainViewAndTurnsOnlyWhenStopped) {
  auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 300});
  auto earlier = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
  view->addSubview(earlier);
  recorder = make("RTMP://127.0.0.1:1936/live/key", "ann", "pw", view);
  ASSERT_NE(recorder, nullptr) << listener->describe();
  EXPECT_EQ(recorder->destination(), "rtmp://ann:pw@127.0.0.1:1936/live/key");
  EXPECT_EQ(recorder->preview(), view);

  // First among the view's subviews, its size, filling it with the aspect kept; it and the
  // video connection take the status bar's orientation.
  const auto layer = recorder->previewLayer();
  ASSERT_TRUE(layer);
  ASSERT_EQ(view->subviews().size(), 2u);
  EXPECT_EQ(view->subviews()[0], layer);
  EXPECT_EQ(layer->frame(), (ui::Rect{0, 0, 200, 300}));
  EXPECT_EQ(layer->contentMode(), ui::ContentMode::ScaleAspectFill);
  EXPECT_EQ(layer->videoOrientation(), 3);
  EXPECT_EQ(recorder->videoConnectionOrientation(), 3);

  // The camera's frames show in it.
  ASSERT_TRUE(pumpUntil([&] { return layer->framesShown() >= 2; }, seconds(10)));
  ASSERT_TRUE(layer->image());
  EXPECT_EQ(layer->image()->pixelWidth(), 640);
  EXPECT_EQ(layer->image()->pixelHeight(), 480);

  waitUntilReady();
  recorder->changePreviewFrame({10, 20, 30, 40});
  EXPECT_EQ(layer->frame(), (ui::Rect{10, 20, 30, 40}));
  recorder->rotateToInterfaceOrientation(1, {100, 150});
  EXPECT_EQ(layer->frame(), (ui::Rect{10, 20, 100, 150}));
  EXPECT_EQ(layer->videoOrientation(), 1);
  EXPECT_EQ(recorder->videoConnectionOrientation(), 1);
  EXPECT_EQ(listener->count(1), 0) << listener->describe();

  // Settings that nothing reads here go through without a report.
  recorder->enableVideoStabilizationWhenAvailable(true);
  recorder->setPreferredVideoStabilizationMode(2);
  recorder->saveVideoLocallyWithManager(nullptr);
  EXPECT_EQ(recorder->state(), Recorder::Stopped);

  // The session's end takes the layer out of the view.
  recorder->endSession();
  ASSERT_TRUE(pumpUntil([&] { return view->subviews().size() == 1; }, seconds(5)));
  EXPECT_EQ(view->subviews()[0], earlier);
}

TEST_F(RecorderWithoutChainTest, ADestinationThatCannotBeBuiltGivesNoRecorder) {
  for (const char* server : {"http://127.0.0.1/live/key", "127.0.0.1/live/key", ""}) {
    SCOPED_TRACE(server);
    listener = std::make_shared<Listener>();
    EXPECT_EQ(make(server, "ann", "pw", nullptr), nullptr);
    EXPECT_EQ(listener->errors(), (Reports{{1, "推流地址有误"}}));
  }
}

TEST_F(RecorderWithoutChainTest, PortraitCutKeepsOnePictureForEachSize) {
  recorder = make("rtmp://127.0.0.1:1/live/cut", "", "", nullptr);
  ASSERT_NE(recorder, nullptr);
  // Each pixel tells where it was: blue x, green y, red x + y (low bytes).
  auto frame = [](int w, int h) {
    auto picture = std::make_shared<media::PixelBuffer>(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = picture->baseAddress() + static_cast<std::size_t>(y) * picture->bytesPerRow() + x * 4;
        p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = static_cast<std::uint8_t>(x + y);
        p[3] = 255;
      }
    }
    auto sample = media::SampleBuffer::video(picture, 1'000'000);
    sample->durationUs = 33'333;
    sample->decodeTimeUs = 990'000;
    return sample;
  };
  struct Row {
    int w, h;
    int cutW, cutH;  // 0: no cut
    bool samePictureAsBefore;
  };
  const Row rows[] = {
      {640, 480, 368, 480, false},   // the rectangle cut to the frame
      {640, 480, 368, 480, true},    // the same size: the kept picture again
      {1280, 720, 368, 640, false},  // a new size: a new picture
      {400, 700, 344, 640, false},
      {56, 100, 0, 0, false},        // the rectangle misses the frame
  };
  std::shared_ptr<media::PixelBuffer> previous;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h));
    const auto out = recorder->cropSampleBufferWithCGImage(*frame(row.w, row.h));
    if (row.cutW == 0) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->pixelBuffer->width(), row.cutW);
    ASSERT_EQ(out->pixelBuffer->height(), row.cutH);
    EXPECT_EQ(out->pixelBuffer == previous, row.samePictureAsBefore);
    EXPECT_EQ(out->presentationTimeUs, 1'000'000);
    EXPECT_EQ(out->durationUs, 33'333);
    EXPECT_EQ(out->decodeTimeUs, 990'000);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{row.cutW - 1, row.cutH - 1}, std::pair{17, 5}}) {
      const std::uint8_t* p = out->pixelBuffer->baseAddress() + static_cast<std::size_t>(y) * out->pixelBuffer->bytesPerRow() + x * 4;
      EXPECT_EQ(p[0], static_cast<std::uint8_t>(x + 56));
      EXPECT_EQ(p[1], static_cast<std::uint8_t>(y));
      EXPECT_EQ(p[2], static_cast<std::uint8_t>(x + 56 + y));
    }
    previous = out->pixelBuffer;
  }
  media::SampleBuffer sound;
  sound.kind = media::SampleBuffer::Kind::Audio;
  EXPECT_EQ(recorder->cropSampleBufferWithCGImage(sound), nullptr);
}

class RecorderWithoutChainPeerTest : public RecorderWithoutChainTest {
 protected:
  void SetUp() override {
    RecorderWithoutChainTest::SetUp();
    if (!kwltest::RtmpServer::available()) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module is not installed");
    ASSERT_TRUE(server.start()) << server.errorLog();
  }
  kwltest::RtmpServer server;
};

// avcC with one SPS (67 42 C0 1E) and one PPS (68 CE 3C 80), 4-byte lengths.
const std::vector<std::uint8_t> kAvcC = {0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x04, 0x67, 0x42,
                                         0xC0, 0x1E, 0x01, 0x00, 0x04, 0x68, 0xCE, 0x3C, 0x80};

TEST_F(RecorderWithoutChainPeerTest, FileEncoderFramesAndConfigurationReachThePublisher) {
  recorder = make(server.url("sink"), "", "", std::make_shared<ui::View>(ui::Rect{0, 0, 90, 160}));
  ASSERT_NE(recorder, nullptr);
  auto log = std::make_shared<SendLog>();
  recorder->addRecorderStatistics(log);
  waitUntilReady();
  recorder->start();
  ASSERT_TRUE(listener->waitFor([&] { return listener->count(4) == 1; }, seconds(20))) << listener->describe();
  // Without the chain no picture reaches an encoder, and no parameter sets start the sound.
  EXPECT_TRUE(log->video().empty());
  EXPECT_EQ(log->audioCount(), 0u);

  // While streaming the preview still resizes, but does not turn.
  recorder->rotateToInterfaceOrientation(2, {50, 60});
  EXPECT_EQ(recorder->previewLayer()->frame(), (ui::Rect{0, 0, 50, 60}));
  EXPECT_EQ(listener->states().back(), (std::pair<int, std::string>{1, "Video Orientation cannot be changed while streaming"}));
  EXPECT_EQ(recorder->videoConnectionOrientation(), 3);

  // The file-based encoder, driven by hand: its configuration is kept and starts the sound.
  auto encoder = RTH264Encoder::initWithBitrate(400000, 160, 120, "H264_Baseline_AutoLevel", 15);
  encoder->setDelegate(recorder);
  encoder->setConfigDataForTesting(kAvcC);
  encoder->setTimescale(1000);
  encoder->onNewParams();
  EXPECT_EQ(recorder->videoCodecExtradata(), kAvcC);

  // Frames without a time (the parameter frame and the first picture here) are not sent;
  // the others go out as video packets of their size.
  encoder->incomingVideoFrames({{0x65, 0x88, 0x84}}, -1);
  encoder->incomingVideoFrames({{0x41, 0x9A, 0x01, 0x02}}, 40);
  encoder->incomingVideoFrames({{0x41, 0x9A, 0x03}}, 80);
  ASSERT_TRUE(pumpUntil([&] { return log->video().size() >= 2; }, seconds(10)));
  EXPECT_EQ(log->video(), (std::vector<std::int64_t>{8, 7}));
  EXPECT_EQ(log->videoPackets.load(), 2);
  // The sound started; with no parameter sets on the connection its packets cannot go out.
  ASSERT_TRUE(pumpUntil([&] { return log->totalLost.load() > 0; }, seconds(10)));
  EXPECT_EQ(log->audioCount(), 0u);

  // A later configuration replaces the kept one.
  const std::vector<std::uint8_t> other(kAvcC.begin(), kAvcC.end() - 1);
  recorder->getExtradata(other);
  EXPECT_EQ(recorder->videoCodecExtradata(), other);
  encoder->shutdown();
}

}  // namespace
