/*
 * Turns gestures into camera settings. A tap's location is converted to a point of interest,
 * marked with a square and handed to a serial queue that configures the device; a pinch becomes a
 * clamped zoom factor that is applied directly. Attaching comes first because it creates that
 * queue, and focus requests made without it are dropped. Device changes look the input up again
 * through one mutex-guarded weak reference, so it can be swapped or dropped between gestures. The
 * lock flag links the two focus handlers: a long press sets it and the next tap clears it.
 */
#include "streaming/filters/CameraFocusManager.h"

#include <algorithm>

#include "platform/foundation/Json.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"
#include "streaming/filters/CameraFocusSquare.h"

CameraFocusManager::CameraFocusManager() = default;

// Defined here because the header only forward-declares SerialQueue, and destroying the unique_ptr
// needs the complete type.
CameraFocusManager::~CameraFocusManager() = default;

// The strong reference returned keeps the input alive while the caller uses it. The mutex is
// needed because the focus queue reads this weak_ptr while another thread may be assigning it.
std::shared_ptr<media::CaptureDeviceInput> CameraFocusManager::videoInput() const {
  std::lock_guard lock(inputMutex_);
  return _videoInput.lock();
}

void CameraFocusManager::addTapToFocusFeatureForPreview(const std::shared_ptr<ui::View>& preview,
                                                        const std::shared_ptr<ui::View>& videoPreviewLayer,
                                                        const std::shared_ptr<media::CaptureDeviceInput>& input) {
  _previewOutput = videoPreviewLayer;
  {
    std::lock_guard lock(inputMutex_);
    _videoInput = input;
  }
  _preview = preview;
  // Created once and kept across later attachments, so blocks from successive attachments still
  // run in one order.
  if (!sessionQueue_) sessionQueue_ = std::make_unique<foundation::SerialQueue>("camerafocus.queue");
  // The view holds the recognizers, so a strong capture would tie this object's lifetime to the
  // view. The manager must itself be owned by a shared_ptr; otherwise this reference is empty and
  // the handlers do nothing.
  std::weak_ptr<CameraFocusManager> weakSelf = weak_from_this();
  auto tap = std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer& r) {
    if (auto self = weakSelf.lock()) self->focusAndExposeTap(r);
  });
  tap->setNumberOfTapsRequired(1);
  auto pinch = std::make_shared<ui::PinchGestureRecognizer>([weakSelf](ui::GestureRecognizer& r) {
    if (auto self = weakSelf.lock()) self->zoominAndOutPinch(r);
  });
  _tapRecognizer = tap;
  _pinchGesture = pinch;
  // Only weak references are stored above, so with no preview to hold them both recognizers are
  // destroyed on return.
  if (preview) {
    preview->addGestureRecognizer(tap);
    preview->addGestureRecognizer(pinch);
  }
  lastScale_ = 1.0f;
}

void CameraFocusManager::focusAndExposeTap(ui::GestureRecognizer& recognizer) {
  const ui::Point p = recognizer.locationInView(recognizer.view());
  const media::CapturePoint d = devicePointWithTouchPoint(p);
  showFocusSquareAt(p);
  focusWithMode(media::CaptureFocusMode::ContinuousAutoFocus, media::CaptureExposureMode::ContinuousAutoExposure, d, true);
  // The notification goes out only when a lock is really released, so ordinary taps post nothing.
  if (_AE_AF_Lock) {
    _AE_AF_Lock = false;
    foundation::NotificationCenter::defaultCenter().post(kRealTimeAEAFLockNotification, nullptr,
                                                         foundation::Value{{kRealTimeAEAFLockKey, false}});
  }
}

void CameraFocusManager::focusAndExposeLongPress(ui::GestureRecognizer& recognizer) {
  // While the lock is held, further calls are ignored, so a gesture that reports repeatedly locks
  // and notifies once.
  if (_AE_AF_Lock) return;
  const ui::Point p = recognizer.locationInView(recognizer.view());
  // The layer view has no capture-specific conversion here: the same screen formula.
  const media::CapturePoint d = devicePointWithTouchPoint(p);
  showFocusSquareAt(p);
  focusWithMode(media::CaptureFocusMode::Locked, media::CaptureExposureMode::Locked, d, true);
  _AE_AF_Lock = true;
  foundation::NotificationCenter::defaultCenter().post(kRealTimeAEAFLockNotification, nullptr,
                                                       foundation::Value{{kRealTimeAEAFLockKey, true}});
}

void CameraFocusManager::showFocusSquareAt(ui::Point p) {
  auto layerView = _previewOutput.lock();
  if (!layerView) return;
  // Centred on the touch: a tap at (100, 200) gives a square with its origin at (60, 160).
  auto square = std::make_shared<CameraFocusSquare>(ui::Rect(p.x - 40, p.y - 40, 80, 80));
  layerView->addSubview(square);
  square->setNeedsDisplay();
  std::weak_ptr<ui::View> weakSquare = square;
  // Faded squares are removed, not left on the layer.
  ui::View::animate(
      1.5, [square] { square->setAlpha(0); },
      [weakSquare](bool) {
        if (auto s = weakSquare.lock()) s->removeFromSuperview();
      });
}

void CameraFocusManager::zoominAndOutPinch(ui::GestureRecognizer& recognizer) {
  auto* pinch = dynamic_cast<ui::PinchGestureRecognizer*>(&recognizer);
  if (!pinch) return;
  // The gesture's scale is cumulative, so the base is captured once. From a base of 2, updates of
  // 1.1 and 1.2 give 2.2 and 2.4, not 2.64.
  if (recognizer.state() == ui::GestureState::Began) pinchStartScale_ = lastScale_;
  // Other states, such as a cancelled gesture, leave the last applied zoom in place.
  if (recognizer.state() != ui::GestureState::Began && recognizer.state() != ui::GestureState::Changed &&
      recognizer.state() != ui::GestureState::Ended) {
    return;
  }
  auto input = videoInput();
  if (!input || !input->device()) return;
  applyZoomFactor(zoomFactorForPinch(pinchStartScale_, pinch->scale(),
                                     input->device()->activeFormat().videoZoomFactorUpscaleThreshold));
}

void CameraFocusManager::zoomInAndOutCamera(float scale) {
  auto input = videoInput();
  if (!input || !input->device()) return;
  applyZoomFactor(zoomFactorForPinch(lastScale_, scale, input->device()->activeFormat().videoZoomFactorUpscaleThreshold));
}

void CameraFocusManager::applyZoomFactor(double factor) {
  auto input = videoInput();
  if (!input || !input->device()) return;
  auto& device = *input->device();
  // The factor is recorded only once the device is locked, so after a refusal the next pinch still
  // starts from the last factor applied.
  if (!device.lockForConfiguration()) return;
  lastScale_ = static_cast<float>(factor);
  device.setVideoZoomFactor(factor);
  device.unlockForConfiguration();
}

double CameraFocusManager::zoomFactorForPinch(double startFactor, double gestureScale, double upscaleThreshold) {
  // std::clamp is undefined when its low bound exceeds its high one; a threshold below 1 therefore
  // becomes 1. With a start of 2, a scale of 1.5 and a threshold of 2.5, the product 3 is cut to
  // 2.5.
  const double high = std::max(1.0, upscaleThreshold);
  return std::clamp(startFactor * gestureScale, 1.0, high);
}

void CameraFocusManager::focusWithMode(media::CaptureFocusMode focusMode, media::CaptureExposureMode exposureMode,
                                       media::CapturePoint devicePoint, bool monitorSubjectAreaChange) {
  if (!sessionQueue_) return;
  std::weak_ptr<CameraFocusManager> weakSelf = weak_from_this();
  sessionQueue_->async([weakSelf, focusMode, exposureMode, devicePoint, monitorSubjectAreaChange] {
    // Manager and input are resolved when the block runs, not when it was queued: a request that
    // waited across a camera change configures the new device, and one that outlives the manager
    // does nothing.
    auto self = weakSelf.lock();
    auto input = self ? self->videoInput() : nullptr;
    if (!input || !input->device()) return;
    auto& device = *input->device();
    if (!device.lockForConfiguration()) return;
    // Focus and exposure are tested separately, so a device lacking one still gets the other. The
    // point is set before the mode so that the mode takes effect with the new point.
    if (device.isFocusPointOfInterestSupported() && device.isFocusModeSupported(focusMode)) {
      device.setFocusPointOfInterest(devicePoint);
      device.setFocusMode(focusMode);
    }
    if (device.isExposurePointOfInterestSupported() && device.isExposureModeSupported(exposureMode)) {
      device.setExposurePointOfInterest(devicePoint);
      device.setExposureMode(exposureMode);
    }
    device.setSubjectAreaChangeMonitoringEnabled(monitorSubjectAreaChange);
    device.unlockForConfiguration();
  });
}

void CameraFocusManager::changeVideoInput(const std::shared_ptr<media::CaptureDeviceInput>& input) {
  std::lock_guard lock(inputMutex_);
  _videoInput.reset();
  _videoInput = input;
}

// The recognizers are detached before the references are cleared, since detaching needs their
// pointers. Focus blocks still queued then find no input and return.
void CameraFocusManager::removeTapToFocus() {
  if (auto view = _preview.lock()) {
    if (auto tap = _tapRecognizer.lock()) view->removeGestureRecognizer(tap.get());
    if (auto pinch = _pinchGesture.lock()) view->removeGestureRecognizer(pinch.get());
  }
  {
    std::lock_guard lock(inputMutex_);
    _videoInput.reset();
  }
  _previewOutput.reset();
  _preview.reset();
  _tapRecognizer.reset();
  _pinchGesture.reset();
}

bool CameraFocusManager::needMirror() const {
  auto input = videoInput();
  return input && input->device() && input->device()->position() == media::CaptureDevicePosition::Front;
}

media::CapturePoint CameraFocusManager::devicePointForTouchPoint(ui::Point p, ui::Size screen, int orientation) {
  const double W = screen.width, H = screen.height;
  // A screen without area would divide by zero, so the centre of the picture is used.
  if (W <= 0 || H <= 0) return {0.5, 0.5};
  // Results are fractions from 0 to 1 for points on the screen. On a 400 x 200 screen, (300, 100)
  // gives (0.75, 0.5) for 3 and (0.25, 0.5) for 4. The default case swaps the axes: on 200 x 400,
  // (50, 100) gives (0.25, 0.75).
  switch (orientation) {
    case 2:
    case 3: return {p.x / W, (H - p.y) / H};
    case 4: return {(W - p.x) / W, p.y / H};
    default: return {p.y / H, (W - p.x) / W};  // 1, and orientations that are not known
  }
}

media::CapturePoint CameraFocusManager::devicePointWithTouchPoint(ui::Point point) const {
  return devicePointForTouchPoint(point, ui::Screen::main().bounds().size,
                                  static_cast<int>(ui::Device::current().orientation()));
}
