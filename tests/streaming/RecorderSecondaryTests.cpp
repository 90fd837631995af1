// The recorder's second form, without the GPU chain: the destination built from server and
// credentials, the capture preview layer in a plain view showing the camera, its turns and
// moves, the portrait cut it keeps one picture for, and the file-based encoder's frames
// and decoder configuration reaching a real RTMP server (nginx).
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/media/CaptureDevice.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/H264CompressionSession.h"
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

// A short real H.264 stream from the encoder stand-in: its decoder configuration (avcC)
// and its access units, each a list of NAL units, as the file engine hands them on.
struct CodedStream {
  std::vector<std::uint8_t> avcC;
  std::vector<RTH264Encoder::NALUnits> units;
};
CodedStream codeFrames(int width, int height, int count) {
  CodedStream out;
  std::mutex mutex;
  auto session = media::H264CompressionSession::create(width, height, [&](const media::EncodedFrame& f) {
    if (f.status != 0 || !f.dataReady || !f.data) return;
    std::lock_guard lock(mutex);
    if (out.avcC.empty() && f.sps && f.pps) {
      out.avcC = {0x01, f.sps[1], f.sps[2], f.sps[3], 0xFF, 0xE1, static_cast<std::uint8_t>(f.spsSize >> 8),
                  static_cast<std::uint8_t>(f.spsSize)};
      out.avcC.insert(out.avcC.end(), f.sps, f.sps + f.spsSize);
      out.avcC.insert(out.avcC.end(), {0x01, static_cast<std::uint8_t>(f.ppsSize >> 8), static_cast<std::uint8_t>(f.ppsSize)});
      out.avcC.insert(out.avcC.end(), f.pps, f.pps + f.ppsSize);
    }
    RTH264Encoder::NALUnits units;
    for (std::size_t at = 0; at + 4 <= f.size;) {
      const std::size_t length = static_cast<std::size_t>(f.data[at]) << 24 | static_cast<std::size_t>(f.data[at + 1]) << 16 |
                                 static_cast<std::size_t>(f.data[at + 2]) << 8 | f.data[at + 3];
      if (length == 0 || at + 4 + length > f.size) break;
      units.emplace_back(f.data + at + 4, f.data + at + 4 + length);
      at += 4 + length;
    }
    out.units.push_back(std::move(units));
  });
  if (!session) return out;
  auto& s = *session.value();
  s.setRealTime(true);
  s.setProfileLevel(media::H264ProfileLevel::BaselineAutoLevel);
  s.setAllowFrameReordering(false);
  s.setExpectedFrameRate(25);
  s.setAverageBitRate(300000);
  s.setMaxKeyFrameIntervalDuration(2);
  for (int i = 0; i < count; ++i) {
    media::PixelBuffer picture(width, height);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = picture.baseAddress() + static_cast<std::size_t>(y) * picture.bytesPerRow();
      for (int x = 0; x < width; ++x) {
        row[x * 4] = static_cast<std::uint8_t>(x + i * 4), row[x * 4 + 1] = static_cast<std::uint8_t>(y * 2);
        row[x * 4 + 2] = static_cast<std::uint8_t>(x ^ y), row[x * 4 + 3] = 255;
      }
    }
    if (!s.encodeFrame(picture, std::int64_t{i} * 40000)) break;
  }
  (void)s.completeFrames();
  return out;
}

// The file-based encoder's pictures leave for the server: its configuration gives the
// parameter sets, its length-prefixed access units go out as video at their own pace, and
// the recording holds them, decodable, beside the sound that the configuration started.
TEST_F(RecorderWithoutChainPeerTest, FileEncoderPicturesReachTheServer) {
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

  constexpr int kFrames = 40;
  const auto coded = codeFrames(160, 120, kFrames);
  ASSERT_FALSE(coded.avcC.empty());
  ASSERT_EQ(coded.units.size(), static_cast<std::size_t>(kFrames));

  // The file-based encoder, driven by hand: its configuration is kept and starts the sound.
  auto encoder = RTH264Encoder::initWithBitrate(300000, 160, 120, "H264_Baseline_AutoLevel", 50);
  encoder->setDelegate(recorder);
  encoder->setConfigDataForTesting(coded.avcC);
  encoder->setTimescale(1000);
  encoder->onNewParams();
  EXPECT_EQ(recorder->videoCodecExtradata(), coded.avcC);
  // A frame without a time (the file engine's first) is not sent.
  encoder->incomingVideoFrames({{0x65, 0x88, 0x84}}, -1);
  std::vector<std::int64_t> sizes;
  for (int i = 0; i < kFrames; ++i) {
    std::int64_t size = 0;
    for (const auto& unit : coded.units[static_cast<std::size_t>(i)]) size += 4 + static_cast<std::int64_t>(unit.size());
    sizes.push_back(size);
    encoder->incomingVideoFrames(coded.units[static_cast<std::size_t>(i)], 40 * (i + 1));
    // At the encoder's pace (25 frames a second), so that the sound runs beside them.
    pumpUntil([] { return false; }, std::chrono::milliseconds(40));
  }
  ASSERT_TRUE(pumpUntil([&] { return log->video().size() >= static_cast<std::size_t>(kFrames); }, seconds(10)));
  EXPECT_EQ(log->video(), sizes) << "each picture went out";
  EXPECT_EQ(log->videoPackets.load(), kFrames);
  ASSERT_TRUE(pumpUntil([&] { return log->audioCount() > 10; }, seconds(10)));

  // A later configuration replaces the kept one.
  const std::vector<std::uint8_t> other(coded.avcC.begin(), coded.avcC.end() - 1);
  recorder->getExtradata(other);
  EXPECT_EQ(recorder->videoCodecExtradata(), other);
  encoder->shutdown();
  recorder->stop();
  ASSERT_TRUE(listener->waitFor([&] { return listener->count(6) == 1; }, seconds(10)));
  server.stop();

  const auto recordings = server.recordings();
  ASSERT_EQ(recordings.size(), 1u);
  const auto probe = kwltest::ffprobe(recordings[0], true);
  ASSERT_TRUE(probe.has_value());
  const auto* video = probe->stream("video");
  ASSERT_NE(video, nullptr) << "the pictures reached the server";
  EXPECT_EQ(video->width, 160);
  EXPECT_EQ(video->height, 120);
  EXPECT_NE(probe->stream("audio"), nullptr);
  int pictures = 0;
  for (const auto& p : probe->packets) pictures += p.codecType == "video" ? 1 : 0;
  EXPECT_EQ(pictures, kFrames);
  int exitCode = -1;
  EXPECT_EQ(kwltest::runCommand("ffmpeg -nostdin -v error -xerror -i '" + recordings[0] + "' -f null - 2>&1", &exitCode), "");
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
