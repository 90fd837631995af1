// The focus manager on a window of the UI toolkit with synthetic touches and a synthetic
// camera device, under the manual clock.
#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/CaptureDevice.h"
#include "platform/ui/Device.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "streaming/filters/CameraFocusManager.h"
#include "streaming/filters/CameraFocusSquare.h"
#include "tests/ui/UiTestSupport.h"
#include "platform/foundation/Json.h"

namespace {

using media::CapturePoint;

// Portrait swaps the axes: device x is the touch's y over the height, and device y is 1 minus its
// x over the width. The touch {75, 667} gives 667/667 = 1 and 1 - 75/375 = 0.8. The later rows
// touch at 0.2 of both width and height, so each coordinate there comes out as 0.2 or 0.8.
TEST(CameraFocusManagerMaths, PointOfInterestByOrientation) {
  struct Row {
    ui::Point touch;
    int orientation;
    CapturePoint expected;
  };
  const ui::Size screen{375, 667};
  const Row rows[] = {
      {{187.5, 333.5}, 1, {0.5, 0.5}},           // the centre of a portrait screen
      {{0, 0}, 1, {0, 1}},                        // its top-left corner
      {{75, 667}, 1, {1, 0.8}},
      {{75, 133.4}, 2, {0.2, 0.8}},
      {{75, 133.4}, 3, {0.2, 0.8}},
      {{75, 133.4}, 4, {0.8, 0.2}},
      {{0, 0}, 0, {0, 1}},                        // not known: as portrait
      {{0, 0}, 9, {0, 1}},
  };
  for (const Row& row : rows) {
    const CapturePoint p = CameraFocusManager::devicePointForTouchPoint(row.touch, screen, row.orientation);
    // The tolerance absorbs rounding in the divisions; the row's orientation and touch are printed
    // because every row fails at this same line.
    EXPECT_NEAR(p.x, row.expected.x, 1e-9) << row.orientation << " " << row.touch.x << "," << row.touch.y;
    EXPECT_NEAR(p.y, row.expected.y, 1e-9) << row.orientation << " " << row.touch.x << "," << row.touch.y;
  }
}

TEST(CameraFocusManagerMaths, PinchFactorIsStartTimesScaleClamped) {
  // 1.5 x 2 = 3 lies within 1 to 4 and passes unchanged; next, 1.5 x 0.2 = 0.3 is raised to 1, and
  // 3 x 2 = 6 is lowered to the given maximum of 4.
  EXPECT_DOUBLE_EQ(CameraFocusManager::zoomFactorForPinch(1.5, 2.0, 4.0), 3.0);
  EXPECT_DOUBLE_EQ(CameraFocusManager::zoomFactorForPinch(1.5, 0.2, 4.0), 1.0);
  EXPECT_DOUBLE_EQ(CameraFocusManager::zoomFactorForPinch(3.0, 2.0, 4.0), 4.0);
}

// Wires one manager to a synthetic device and to a single view that serves as both preview and
// touch surface. Taps reach the device through the manager's own queue, so tests call settle()
// before reading focus or exposure.
class CameraFocusManagerTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    media::CaptureDevice::Configuration config;
    // The upper zoom limit that the pinch test runs into.
    config.format.videoZoomFactorUpscaleThreshold = 4;
    device = std::make_shared<media::CaptureDevice>(config);
    input = media::CaptureDeviceInput::deviceInputWithDevice(device);
    // The same 375 x 667 as in the orientation table, so expected focus points can be computed
    // with that screen size.
    carrier = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
    window->addSubview(carrier);
    manager = std::make_shared<CameraFocusManager>();
    manager->addTapToFocusFeatureForPreview(carrier, carrier, input);
    // Collects the posted lock values in order, so a test can check both how many were posted and
    // what they said.
    observer = foundation::NotificationCenter::defaultCenter().addObserver(
        kRealTimeAEAFLockNotification,
        [this](const foundation::Notification& n) { locks.push_back(n.userInfo().at(kRealTimeAEAFLockKey).get<bool>()); });
  }
  // Lets "camerafocus.queue" finish what the taps sent it.
  void settle() { manager->sessionQueue().sync([] {}); }
  // Looks only at the carrier's direct subviews. The returned pointers keep a square alive after
  // it leaves the view, so call this again to learn whether it is still shown.
  std::vector<std::shared_ptr<CameraFocusSquare>> squares() const {
    std::vector<std::shared_ptr<CameraFocusSquare>> found;
    for (const auto& v : carrier->subviews()) {
      if (auto s = std::dynamic_pointer_cast<CameraFocusSquare>(v)) found.push_back(s);
    }
    return found;
  }

  std::shared_ptr<media::CaptureDevice> device;
  std::shared_ptr<media::CaptureDeviceInput> input;
  std::shared_ptr<ui::View> carrier;
  std::shared_ptr<CameraFocusManager> manager;
  foundation::Observer observer;
  std::vector<bool> locks;
};

TEST_F(CameraFocusManagerTest, TapFocusesAndExposesThereAndShowsASquareThatGoes) {
  ASSERT_TRUE(manager->tapRecognizer());
  ASSERT_TRUE(manager->pinchGesture());
  EXPECT_EQ(manager->lastScale(), 1.0f);
  ui::EventSynthesizer::tap(*window, {100, 200});
  auto shown = squares();
  ASSERT_EQ(shown.size(), 1u);
  // 80 points a side, centred on the touch: 100 - 40 = 60 and 200 - 40 = 160.
  EXPECT_EQ(shown[0]->frame(), (ui::Rect{60, 160, 80, 80}));
  EXPECT_EQ(shown[0]->layer().borderWidth(), 1.0);
  EXPECT_TRUE(shown[0]->layer().animationForKey("selectionAnimation"));
  // Without this wait the device could be read before the queue has applied the tap.
  settle();
  const CapturePoint expected = CameraFocusManager::devicePointForTouchPoint({100, 200}, {375, 667}, 1);
  EXPECT_EQ(device->focusPointOfInterest(), expected);
  EXPECT_EQ(device->exposurePointOfInterest(), expected);
  EXPECT_EQ(device->focusMode(), media::CaptureFocusMode::ContinuousAutoFocus);
  EXPECT_EQ(device->exposureMode(), media::CaptureExposureMode::ContinuousAutoExposure);
  EXPECT_TRUE(device->isSubjectAreaChangeMonitoringEnabled());
  // Whoever changes the device must also release its configuration lock.
  EXPECT_FALSE(device->isLockedForConfiguration());
  EXPECT_TRUE(locks.empty()) << "a tap while not locked posts nothing";
  advanceSeconds(1.0);
  EXPECT_EQ(squares().size(), 1u) << "still fading";
  // 1.6 s in all since the tap, so removal has to fall between 1.0 and 1.6 s.
  advanceSeconds(0.6);
  EXPECT_TRUE(squares().empty()) << "the faded square is removed";
}

TEST_F(CameraFocusManagerTest, LongPressLocksAndTheNextTapUnlocks) {
  // Starts from locked modes, so the continuous focus at the end can only come from the tap.
  manager->focusWithMode(media::CaptureFocusMode::Locked, media::CaptureExposureMode::Locked, {0.1, 0.2}, false);
  settle();
  EXPECT_EQ(device->focusMode(), media::CaptureFocusMode::Locked);
  // The long press has no gesture in this app; call it as a recogniser would.
  auto press = std::make_shared<ui::TapGestureRecognizer>();
  carrier->addGestureRecognizer(press);
  manager->focusAndExposeLongPress(*press);
  EXPECT_TRUE(manager->AE_AF_Lock());
  ui::EventSynthesizer::tap(*window, {10, 10});
  advanceSeconds(0.5);
  settle();
  EXPECT_FALSE(manager->AE_AF_Lock());
  // One post from the press and one from the tap that released the lock.
  EXPECT_EQ(locks, (std::vector<bool>{true, false}));
  EXPECT_EQ(device->focusMode(), media::CaptureFocusMode::ContinuousAutoFocus);
}

TEST_F(CameraFocusManagerTest, PinchZoomsFromTheFactorAtItsStart) {
  // Twice the distance: the factor becomes 2, not the product of every running scale.
  ui::EventSynthesizer::pinch(*window, {187, 300}, 100, 200, 10);
  // Read without settle(): the test relies on the zoom being set by the time the synthesised pinch
  // returns.
  EXPECT_NEAR(device->videoZoomFactor(), 2.0, 1e-6);
  EXPECT_NEAR(manager->lastScale(), 2.0, 1e-6);
  // The next pinch starts from 2.
  ui::EventSynthesizer::pinch(*window, {187, 300}, 100, 150, 10);
  // 2 x 150/100 = 3.
  EXPECT_NEAR(device->videoZoomFactor(), 3.0, 1e-6);
  // Past the upscale threshold: held there; below 1: held at 1.
  ui::EventSynthesizer::pinch(*window, {187, 300}, 100, 300, 10);
  // 3 x 300/100 = 9, held at 4. The next pinch gives 4 x 20/200 = 0.4, held at 1.
  EXPECT_NEAR(device->videoZoomFactor(), 4.0, 1e-6);
  ui::EventSynthesizer::pinch(*window, {187, 300}, 200, 20, 10);
  EXPECT_NEAR(device->videoZoomFactor(), 1.0, 1e-6);
}

TEST_F(CameraFocusManagerTest, DetachedOrLockedDevicesChangeNothing) {
  device->setCanLock(false);
  ui::EventSynthesizer::tap(*window, {100, 200});
  advanceSeconds(0.5);
  ui::EventSynthesizer::pinch(*window, {187, 300}, 100, 200, 10);
  // Work still queued would leave the count at zero for the wrong reason.
  settle();
  EXPECT_EQ(device->appliedChangeCount(), 0);
  // Locking works again, so from here only the detachment can keep the count at zero.
  device->setCanLock(true);

  manager->removeTapToFocus();
  EXPECT_TRUE(carrier->gestureRecognizers().empty());
  EXPECT_FALSE(manager->videoInput());
  ui::EventSynthesizer::tap(*window, {100, 200});
  advanceSeconds(0.5);
  ui::EventSynthesizer::pinch(*window, {187, 300}, 100, 200, 10);
  EXPECT_EQ(device->appliedChangeCount(), 0);
  // The test has advanced the clock by just 1.0 s since its first tap, when a shown square would
  // still be fading, so this also requires that the refused tap left no square behind.
  EXPECT_TRUE(squares().empty());
}

TEST_F(CameraFocusManagerTest, FollowsCameraSwitchesAndKnowsTheFrontCamera) {
  EXPECT_FALSE(manager->needMirror());
  media::CaptureDevice::Configuration front;
  front.position = media::CaptureDevicePosition::Front;
  auto frontDevice = std::make_shared<media::CaptureDevice>(front);
  auto frontInput = media::CaptureDeviceInput::deviceInputWithDevice(frontDevice);
  manager->changeVideoInput(frontInput);
  EXPECT_TRUE(manager->needMirror());
  // Called directly, the point is already in device coordinates and must arrive unconverted.
  manager->focusWithMode(media::CaptureFocusMode::AutoFocus, media::CaptureExposureMode::ContinuousAutoExposure,
                         {0.3, 0.4}, true);
  settle();
  EXPECT_EQ(frontDevice->focusPointOfInterest(), (CapturePoint{0.3, 0.4}));
  // Counts from the device's creation, so attaching it in SetUp must not change it either.
  EXPECT_EQ(device->appliedChangeCount(), 0);
}

}  // namespace
