#pragma once
// Begins once the fingers moved 10 points; reports translation and velocity (points per
// second on foundation::Clock) in a view's coordinates. A scroll view sets
// pushesTrackingMode so the main run loop is in Tracking mode while the pan runs (Default-mode
// timers wait, Common-mode ones fire). Main thread only.
#include "platform/ui/GestureRecognizer.h"

namespace ui {

class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  ~PanGestureRecognizer() override;

  Point translationInView(const View* view) const;
  void setTranslation(Point translation, const View* view);
  Point velocityInView(const View* view) const;

  int minimumNumberOfTouches() const { return minTouches_; }
  void setMinimumNumberOfTouches(int n) { minTouches_ = n; }
  int maximumNumberOfTouches() const { return maxTouches_; }
  void setMaximumNumberOfTouches(int n) { maxTouches_ = n; }
  bool pushesTrackingMode() const { return pushesTrackingMode_; }
  void setPushesTrackingMode(bool on) { pushesTrackingMode_ = on; }

  void touchesBegan(const TouchSet& touches) override;
  void touchesMoved(const TouchSet& touches) override;
  void touchesEnded(const TouchSet& touches) override;
  void touchesCancelled(const TouchSet& touches) override;
  void reset() override;

  static constexpr double kHysteresis = 10;

 private:
  void leaveTracking();
  int minTouches_ = 1;
  int maxTouches_ = 1 << 20;
  bool pushesTrackingMode_ = false;
  bool tracking_ = false;
  Point start_;       // window coordinates
  Point offset_;      // window-space adjustment from setTranslation
  Point lastPoint_;
  double lastTime_ = 0;
  Point velocity_;    // window space
};

}  // namespace ui
