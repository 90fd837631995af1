// The capture stand-in: device configuration under its lock, presets, the session's
// configuration calls and frames at the preset's size, and the orientation state.
#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/foundation/Json.h"

namespace {

using media::CaptureDevice;
using media::CaptureSessionPreset;

// Checks cameras, a capture session and the orientation tracker through their public calls. The
// device tests need only direct calls, while the session test follows frames along their whole
// path: the session gives samples to a delegate on a serial queue, the delegate passes them to the
// main queue, and the test runs the main loop until enough have arrived. Notifications are counted
// through observers held in locals. The orientation tracker is shared by the process, so its test
// sets a known value first and puts it back at the end.
TEST(CaptureDeviceTest, DefaultCamerasAndTheirPresets) {
  auto devices = CaptureDevice::defaultDevices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0]->position(), media::CaptureDevicePosition::Back);
  EXPECT_EQ(devices[1]->position(), media::CaptureDevicePosition::Front);
  EXPECT_TRUE(devices[0]->supportsAVCaptureSessionPreset(CaptureSessionPreset::Preset1920x1080));
  EXPECT_FALSE(devices[1]->supportsAVCaptureSessionPreset(CaptureSessionPreset::Preset1920x1080));
  EXPECT_STREQ(media::captureSessionPresetName(CaptureSessionPreset::Preset1280x720), "1280x720");
  int w = 0, h = 0;
  media::captureSessionPresetSize(CaptureSessionPreset::Preset352x288, w, h);
  // One comparison covers both out parameters: 352 * 1000 + 288 = 352288. Both start at 0, so a
  // size left unfilled would give 0.
  EXPECT_EQ(w * 1000 + h, 352288);
}

TEST(CaptureDeviceTest, ChangesNeedTheLockAndSupportedValues) {
  auto device = CaptureDevice::defaultDevices()[0];
  EXPECT_FALSE(device->setVideoZoomFactor(2)) << "not locked";
  ASSERT_TRUE(device->lockForConfiguration());
  EXPECT_TRUE(device->setVideoZoomFactor(2));
  // The lock is held here, so 0.5 and 100 are refused for their range alone, and neither may
  // replace the accepted 2 that is read back below.
  EXPECT_FALSE(device->setVideoZoomFactor(0.5));
  EXPECT_FALSE(device->setVideoZoomFactor(100));
  EXPECT_TRUE(device->setFocusPointOfInterest({0.25, 0.75}));
  EXPECT_TRUE(device->setFocusMode(media::CaptureFocusMode::Locked));
  EXPECT_FALSE(device->setExposureMode(media::CaptureExposureMode::AutoExpose)) << "unsupported mode";
  EXPECT_TRUE(device->setActiveFrameRate(15));
  EXPECT_FALSE(device->setActiveFrameRate(60)) << "outside [3, 30]";
  device->unlockForConfiguration();
  EXPECT_EQ(device->videoZoomFactor(), 2);
  EXPECT_EQ(device->focusPointOfInterest(), (media::CapturePoint{0.25, 0.75}));
  EXPECT_EQ(device->activeMaxFrameRate(), 15);
  // Only accepted changes count: zoom 2, the focus point, the focus mode and frame rate 15. The
  // five refused calls, including the one made before locking, add nothing.
  EXPECT_EQ(device->appliedChangeCount(), 4);

  // The earlier lock has been released by now, so the failure below comes from this switch and not
  // from a lock still held.
  device->setCanLock(false);
  std::string error;
  EXPECT_FALSE(device->lockForConfiguration(&error));
  EXPECT_FALSE(error.empty());
}

TEST(CaptureSessionTest, ConfigurationAndFramesAtThePresetSize) {
  auto rear = CaptureDevice::defaultDevices()[0];
  auto front = CaptureDevice::defaultDevices()[1];
  media::CaptureSession session;
  auto frontInput = media::CaptureDeviceInput::deviceInputWithDevice(front);
  ASSERT_TRUE(session.setSessionPreset(CaptureSessionPreset::Preset1920x1080));
  EXPECT_FALSE(session.canAddInput(frontInput)) << "the front camera lacks 1920x1080";
  // The preset has to come down before the front camera goes in. The rule holds in both
  // directions: a large preset keeps the input out, and once the input is in, the large preset is
  // refused.
  ASSERT_TRUE(session.setSessionPreset(CaptureSessionPreset::Preset352x288));
  session.addInput(frontInput);
  EXPECT_FALSE(session.canSetSessionPreset(CaptureSessionPreset::Preset1920x1080));

  auto output = std::make_shared<media::CaptureVideoDataOutput>();
  // Shared with the hand-overs, which may still be queued when the test ends.
  auto received = std::make_shared<std::vector<std::shared_ptr<media::SampleBuffer>>>();
  // Appends happen on the main queue and the test reads on the main thread, so the vector needs no
  // lock.
  auto& frames = *received;
  auto queue = std::make_shared<foundation::SerialQueue>("Video Capture Queue");
  output->setSampleBufferDelegate(
      [received](std::shared_ptr<media::SampleBuffer> s) {
        foundation::mainQueue().async([received, s] { received->push_back(s); });
      },
      queue);
  session.addOutput(output);
  int started = 0;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      media::kCaptureSessionDidStartRunningNotification, &session, [&](const foundation::Notification&) { ++started; });
  session.startRunning();
  // No run loop has turned since startRunning, so the notification must have been posted before
  // that call returned.
  EXPECT_EQ(started, 1);
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return frames.size() >= 2; }, std::chrono::seconds(10)));
  EXPECT_EQ(frames[0]->pixelBuffer->width(), 352);
  EXPECT_EQ(frames[0]->pixelBuffer->height(), 288);

  // Switching the camera inside one configuration: one commit, the new camera's frames.
  session.beginConfiguration();
  // The front camera leaves first because, while it is attached, 1920x1080 cannot be set.
  session.removeInput(frontInput);
  session.addInput(media::CaptureDeviceInput::deviceInputWithDevice(rear));
  session.setSessionPreset(CaptureSessionPreset::Preset1920x1080);
  session.commitConfiguration();
  // The inputs, output and presets set earlier outside a begin/commit pair are not counted, so the
  // total is 1.
  EXPECT_EQ(session.commitCount(), 1);
  // Small frames already on their way can still land after this clear, so the wait looks at the
  // newest frame's width and not at the first one to arrive.
  frames.clear();
  ASSERT_TRUE(foundation::RunLoop::main().runUntil(
      [&] { return !frames.empty() && frames.back()->pixelBuffer->width() == 1920; }, std::chrono::seconds(10)));
  session.stopRunning();
  EXPECT_FALSE(session.isRunning());
}

TEST(DeviceOrientationTest, ChangesArePosted) {
  auto& tracker = media::DeviceOrientation::shared();
  // Set before the observer exists, so that this change, if it is one, does not show up in the
  // list.
  tracker.setInterfaceOrientation(1);
  std::vector<std::int64_t> seen;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      media::kDeviceOrientationDidChangeNotification,
      [&](const foundation::Notification& n) { seen.push_back(n.userInfo().at("orientation").get<std::int64_t>()); });
  tracker.setInterfaceOrientation(3);
  // Repeating the current value posts nothing: setting 3, 3, 4 yields {3, 4}.
  tracker.setInterfaceOrientation(3);
  tracker.setInterfaceOrientation(4);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(tracker.interfaceOrientation(), 4);
  tracker.setInterfaceOrientation(1);
}

}  // namespace
