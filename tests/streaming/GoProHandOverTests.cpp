// The recorder hands the broadcast's video over to a stub GoPro camera and back, publishing
// to nginx; needs the GPU chain (Mesa).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/media/CaptureDevice.h"
#include "platform/media/SyntheticMicrophone.h"
#include "platform/media/gl/GLContext.h"
#include "platform/media/gl/GPUProcessingContext.h"
#include "streaming/Recorder.h"
#include "streaming/filters/KWLGPUImageRawDataOutput.h"
#include "tests/streaming/GoProStubCamera.h"
#include "tests/streaming/RecorderTestSupport.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/RtmpServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using std::chrono::seconds;
using kwltest::pumpUntil;

class GoProHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int exitCode = -1;
    kwltest::runCommand("ffmpeg -hide_banner -version", &exitCode);
    if (exitCode != 0) KWL_SKIP_WITHOUT_PEER("ffmpeg is not installed");
  }
  // A recorder at 640x368, 15 fps, with the stub camera as its GoPro, once both peers run.
  std::shared_ptr<Recorder> makeRecorder(kwltest::RtmpServer& server, const std::string& stream,
                                         const std::shared_ptr<recordertest::Listener>& listener) {
    std::string why;
    if (!media::GLContext::available(&why)) {
      ADD_FAILURE() << "EGL/GLES not usable on this machine: " << why;
      return nullptr;
    }
    if (!server.start()) {
      ADD_FAILURE() << server.errorLog();
      return nullptr;
    }
    media::Microphone::setCurrent(
        std::make_shared<media::SyntheticMicrophone>(44100, 440.0, media::MicrophonePacing::RealTime));
    media::CaptureDevice::setDevices(media::CaptureDevice::defaultDevices());
    if (!camera_.startStream()) {
      ADD_FAILURE() << "the stub camera's stream did not start";
      return nullptr;
    }
    Recorder::Environment environment;
    environment.goProAddress = camera_.address();
    preview_ = std::make_shared<KWLGPUImageRawDataOutput>(media::GPUSize{640, 480}, true);
    preview_->setSizeFollowsInput(true);  // as the live screen's preview does
    return Recorder::initFilterWithServer(server.url(stream), "", "", preview_, nullptr, false, listener, false, false, 2,
                                          44100, 500000, 30, 15, true, false, environment);
  }
  kwltest::TempDataRoot root_;
  gopro_test::StubCamera camera_;
  std::shared_ptr<KWLGPUImageRawDataOutput> preview_;
};

// The recorder hands the broadcast's video to the camera and back; the audio stays.
TEST_F(GoProHandOverTest, RecorderHandsVideoToTheCameraAndBack) {
  std::string why;
  if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
  if (!kwltest::RtmpServer::available()) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module is not installed");
  kwltest::RtmpServer server;
  auto listener = std::make_shared<recordertest::Listener>();
  auto recorder = makeRecorder(server, "gopro", listener);
  ASSERT_NE(recorder, nullptr);
  // Owned with the observer: a failed check leaves this body while the recorder still runs.
  struct Counts {
    std::atomic<int> camera{0}, goPro{0}, goProUnsent{0};
  };
  const auto counts = std::make_shared<Counts>();
  std::atomic<int>& cameraWrites = counts->camera;
  std::atomic<int>& goProWrites = counts->goPro;
  std::atomic<int>& goProUnsent = counts->goProUnsent;
  recorder->setVideoWriteObserver([counts](const Recorder::VideoWrite& w) {
    (w.fromGoPro ? counts->goPro : counts->camera) += w.sent ? 1 : 0;
    if (w.fromGoPro && !w.sent) ++counts->goProUnsent;
  });
  ASSERT_TRUE(listener->waitFor([&] { return listener->count(2) == 1 && !listener->gopro().empty(); }, seconds(10)));
  EXPECT_EQ(listener->gopro(), (std::vector<int>{0}));
  recorder->start();
  ASSERT_TRUE(pumpUntil([&] { return cameraWrites.load() >= 15; }, seconds(20))) << listener->describe();

  const auto called = std::make_shared<std::atomic<bool>>(false);
  recorder->useFrontCamera(true, [called](bool) { *called = true; });
  EXPECT_EQ(listener->gopro(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(recorder->goProIsLiving());
  EXPECT_EQ(recorder->gpuChainShape(), 3) << "the camera's pictures go to the preview only";
  EXPECT_EQ(preview_->fillMode(), media::GPUFillMode::PreserveAspectRatio) << "the whole GoPro picture, with bars";
  auto previewSize = [&] {
    media::GPUSize size;
    media::GPUProcessingContext::sharedImageProcessingContext().runSynchronously([&] { size = preview_->imageSize(); });
    return size;
  };
  EXPECT_TRUE(pumpUntil([&] { return previewSize() == media::GPUSize{432, 240}; }, seconds(10)))
      << "the preview shows the camera's picture at its own size, not stretched";
  // The phone camera's frames stop reaching the stream; the GoPro's go instead.
  const int atSwitch = cameraWrites.load();
  ASSERT_TRUE(pumpUntil([&] { return goProWrites.load() >= 45; }, seconds(20)))
      << goProWrites.load() << " sent, " << goProUnsent.load() << " not sent";
  EXPECT_LE(cameraWrites.load() - atSwitch, 3) << "only frames already on their way";

  recorder->useFrontCamera(true, [called](bool) { *called = true; });
  EXPECT_EQ(listener->gopro(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(preview_->fillMode(), media::GPUFillMode::PreserveAspectRatioAndFill) << "the phone's picture fills the view";
  EXPECT_TRUE(pumpUntil([&] { return previewSize().width != 432; }, seconds(10))) << "the phone's picture again";
  EXPECT_FALSE(*called) << "a toggle does not call the completion";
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

  recordertest::expectEachSizeOpensWithAKeyFrame(recordings[0], 3);
}

// Taking the camera back asks its encoder for a key frame: the camera's pictures go out again
// within a few frames, not at the encoder's next natural key frame up to 2 s later.
TEST_F(GoProHandOverTest, TakingTheCameraBackPublishesAKeyFrameAtOnce) {
  std::string why;
  if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
  if (!kwltest::RtmpServer::available()) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module is not installed");
  kwltest::RtmpServer server;
  auto listener = std::make_shared<recordertest::Listener>();
  auto recorder = makeRecorder(server, "back", listener);
  ASSERT_NE(recorder, nullptr);
  // Owned with the observer: a failed check leaves this body while the recorder still runs.
  struct Writes {
    std::mutex mutex;
    std::vector<Recorder::VideoWrite> list;
  };
  const auto seen = std::make_shared<Writes>();
  std::mutex& mutex = seen->mutex;
  std::vector<Recorder::VideoWrite>& writes = seen->list;
  recorder->setVideoWriteObserver([seen](const Recorder::VideoWrite& w) {
    std::lock_guard lock(seen->mutex);
    seen->list.push_back(w);
  });
  auto count = [&](bool fromGoPro, std::size_t from = 0) {
    std::lock_guard lock(mutex);
    int n = 0;
    for (std::size_t i = from; i < writes.size(); ++i) n += writes[i].fromGoPro == fromGoPro && writes[i].sent ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(listener->waitFor([&] { return listener->count(2) == 1 && !listener->gopro().empty(); }, seconds(10)));
  recorder->start();
  // A short stint on the camera leaves the phone's encoder well inside its 2 s interval.
  ASSERT_TRUE(pumpUntil([&] { return count(false) >= 5; }, seconds(20))) << listener->describe();
  recorder->useFrontCamera(true, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return count(true) >= 3; }, seconds(20)));
  std::size_t back = 0;
  {
    std::lock_guard lock(mutex);
    back = writes.size();
  }
  recorder->useFrontCamera(true, nullptr);
  EXPECT_EQ(listener->gopro(), (std::vector<int>{0, 1, 2}));
  ASSERT_TRUE(pumpUntil([&] { return count(false, back) >= 10; }, seconds(20)));
  recorder->stop();
  ASSERT_TRUE(listener->waitFor([&] { return listener->count(6) == 1; }, seconds(10)));
  recorder->endSession();
  recorder.reset();
  media::Microphone::setCurrent(nullptr);
  server.stop();

  {
    std::lock_guard lock(mutex);
    // The camera's units that reached the publisher's queue after the switch, up to the
    // first one sent. Before the key frame come at most the pictures that were on their
    // way through the encoder at the hand-over; they are dropped.
    int cameraUnits = 0;
    bool keySent = false;
    for (std::size_t i = back; i < writes.size() && !keySent; ++i) {
      if (writes[i].fromGoPro) continue;
      ++cameraUnits;
      keySent = writes[i].sent;
      if (keySent) {
        EXPECT_TRUE(writes[i].keyFrame) << "the camera's first picture back is not a key frame";
      }
    }
    EXPECT_TRUE(keySent);
    EXPECT_LE(cameraUnits, 4) << "the camera's pictures waited for a key frame";
  }
  const auto recordings = server.recordings();
  ASSERT_EQ(recordings.size(), 1u);
  recordertest::expectEachSizeOpensWithAKeyFrame(recordings[0], 3);
}

}  // namespace
