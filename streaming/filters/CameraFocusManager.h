#pragma once
// Touch control of the camera during a broadcast: a tap focuses and exposes at the tapped
// point and shows a focus square there; a pinch zooms. Focus and exposure changes run on
// "camerafocus.queue" in the order of the taps; gestures, the square, the notification and
// zooming run on the main thread. The view, the layer view and the input are held weakly.
//
// A pinch sets the zoom to the factor at the start of the gesture times the gesture's
// running scale (clamped to [1, the device's upscale threshold]); it does not multiply the
// current factor again at every update.
#include <memory>
#include <mutex>

#include "platform/media/CaptureDevice.h"
#include "platform/ui/Geometry.h"
#include "streaming/filters/RecorderDelegate.h"

namespace foundation {
class SerialQueue;
}
namespace ui {
class GestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
class View;
}  // namespace ui

inline constexpr const char* kRealTimeAEAFLockNotification = "RealTime AE/AF Lock Notification";
inline constexpr const char* kRealTimeAEAFLockKey = "RealTime AE/AF Lock Key";

class CameraFocusManager : public RecorderDelegate, public std::enable_shared_from_this<CameraFocusManager> {
 public:
  CameraFocusManager();
  ~CameraFocusManager() override;

  // Main thread. `videoPreviewLayer` is the view whose layer shows the focus squares.
  void addTapToFocusFeatureForPreview(const std::shared_ptr<ui::View>& preview,
                                      const std::shared_ptr<ui::View>& videoPreviewLayer,
                                      const std::shared_ptr<media::CaptureDeviceInput>& input);
  void focusAndExposeTap(ui::GestureRecognizer& recognizer);
  void focusAndExposeLongPress(ui::GestureRecognizer& recognizer);
  void zoominAndOutPinch(ui::GestureRecognizer& recognizer);
  // Multiplies the current factor by `scale` (clamped) and applies it.
  void zoomInAndOutCamera(float scale);
  // Any thread: runs on "camerafocus.queue".
  void focusWithMode(media::CaptureFocusMode focusMode, media::CaptureExposureMode exposureMode,
                     media::CapturePoint devicePoint, bool monitorSubjectAreaChange);
  void changeVideoInput(const std::shared_ptr<media::CaptureDeviceInput>& input);
  void removeTapToFocus();
  bool needMirror() const;
  // The point of interest for a point on the screen, by the status-bar orientation.
  media::CapturePoint devicePointWithTouchPoint(ui::Point point) const;

  // The formula: (x, y) on a W x H screen held in `orientation` (1-4; any other number is
  // taken as portrait).
  static media::CapturePoint devicePointForTouchPoint(ui::Point point, ui::Size screen, int orientation);
  // The factor a pinch asks for: start x scale, clamped to [1, upscaleThreshold].
  static double zoomFactorForPinch(double startFactor, double gestureScale, double upscaleThreshold);

  float lastScale() const { return lastScale_; }
  bool AE_AF_Lock() const { return _AE_AF_Lock; }
  std::shared_ptr<ui::View> preview() const { return _preview.lock(); }
  std::shared_ptr<ui::View> previewOutput() const { return _previewOutput.lock(); }
  std::shared_ptr<media::CaptureDeviceInput> videoInput() const;
  std::shared_ptr<ui::TapGestureRecognizer> tapRecognizer() const { return _tapRecognizer.lock(); }
  std::shared_ptr<ui::PinchGestureRecognizer> pinchGesture() const { return _pinchGesture.lock(); }
  foundation::SerialQueue& sessionQueue() { return *sessionQueue_; }

 private:
  void showFocusSquareAt(ui::Point point);
  void applyZoomFactor(double factor);

  float lastScale_ = 1.0f;
  float pinchStartScale_ = 1.0f;
  std::unique_ptr<foundation::SerialQueue> sessionQueue_;
  bool _AE_AF_Lock = false;
  std::weak_ptr<ui::View> _previewOutput;
  mutable std::mutex inputMutex_;
  std::weak_ptr<media::CaptureDeviceInput> _videoInput;
  std::weak_ptr<ui::View> _preview;
  std::weak_ptr<ui::TapGestureRecognizer> _tapRecognizer;
  std::weak_ptr<ui::PinchGestureRecognizer> _pinchGesture;
};
