#pragma once
// Two fingers: Began once their distance changed, with scale = distance / starting distance
// (settable, as the platform allows) and velocity in scale per second. Main thread only.
#include "platform/ui/GestureRecognizer.h"

namespace ui {

class PinchGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;

  double scale() const { return scale_; }
  void setScale(double s);
  double velocity() const { return velocity_; }

  void touchesBegan(const TouchSet& touches) override;
  void touchesMoved(const TouchSet& touches) override;
  void touchesEnded(const TouchSet& touches) override;
  void reset() override;

 private:
  double distance() const;
  double startDistance_ = 0;
  double scale_ = 1;
  double scaleBase_ = 1;  // scale set by the app, multiplied by later change
  double velocity_ = 0;
  double lastTime_ = 0;
};

}  // namespace ui
