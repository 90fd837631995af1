// The filter engine's camera source: the capacity-1 hand-over to the engine, delivery of the
// rendered 640 x 360 picture on the main queue, and the camera switch, with the synthetic
// cameras and the engine on Mesa.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/gl/GLContext.h"
#include "streaming/filterengine/KarvoRealTimeProcessor.h"
#include "streaming/filterengine/KarvoVideoCapture.h"
#include "tests/support/TestEnvironment.h"

namespace {

using std::chrono::seconds;

class Preview : public KarvoVideoCapturePreviewDelegate {
 public:
  void pixelBufferReadyForDisplay(const std::shared_ptr<media::PixelBuffer>& p) override {
    sizes.emplace_back(p->width(), p->height());
  }
  std::vector<std::pair<int, int>> sizes;
};

class KarvoVideoCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
    capture = std::make_unique<KarvoVideoCapture>();
    capture->setPreviewDelegate(preview);
  }
  bool pumpUntil(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, seconds(20)); }

  std::shared_ptr<Preview> preview = std::make_shared<Preview>();
  std::unique_ptr<KarvoVideoCapture> capture;
};

std::shared_ptr<media::SampleBuffer> frame(int w, int h) {
  auto s = std::make_shared<media::SampleBuffer>();
  s->kind = media::SampleBuffer::Kind::Video;
  s->pixelBuffer = std::make_shared<media::PixelBuffer>(w, h);
  return s;
}

TEST_F(KarvoVideoCaptureTest, ASecondFrameWaitingForTheEngineIsDropped) {
  std::promise<void> open;
  capture->realTimeProcessor().queue().async([gate = open.get_future().share()] { gate.wait(); });
  EXPECT_TRUE(capture->captureOutputVideo(frame(640, 480)));
  EXPECT_FALSE(capture->captureOutputVideo(frame(640, 480)));
  open.set_value();
  ASSERT_TRUE(pumpUntil([&] { return !preview->sizes.empty(); }));
  capture->realTimeProcessor().queue().sync([] {});
  EXPECT_EQ(capture->renderedFrameCount(), 1);
  EXPECT_EQ(capture->droppedFrameCount(), 1);
  EXPECT_EQ(preview->sizes[0], (std::pair{640, 360}));
}

TEST_F(KarvoVideoCaptureTest, RunsTheCameraThroughTheEngineAndSwitchesCameras) {
  capture->setupCaptureSessionAndStart();
  ASSERT_TRUE(pumpUntil([&] { return preview->sizes.size() >= 2; }));
  capture->sessionQueue().sync([] {});
  ASSERT_TRUE(capture->captureSession());
  EXPECT_EQ(capture->captureSession()->sessionPreset(), media::CaptureSessionPreset::Preset640x480);
  EXPECT_FALSE(capture->needMirror());

  // A changed preset is brought back by the switch.
  capture->captureSession()->setSessionPreset(media::CaptureSessionPreset::Preset352x288);
  capture->cameraSwitch();
  capture->sessionQueue().sync([] {});
  EXPECT_TRUE(capture->needMirror());
  EXPECT_EQ(capture->captureSession()->sessionPreset(), media::CaptureSessionPreset::Preset640x480);
  capture->cameraSwitch();
  capture->sessionQueue().sync([] {});
  EXPECT_FALSE(capture->needMirror());

  // Without a preview delegate frames are still rendered.
  capture->setPreviewDelegate({});
  const auto before = capture->renderedFrameCount();
  ASSERT_TRUE(pumpUntil([&] { return capture->renderedFrameCount() >= before + 2; }));
  capture->pauseCaptureSession();
  EXPECT_FALSE(capture->captureSession()->isRunning());
}

}  // namespace
