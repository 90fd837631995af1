#pragma once
// Recognises when the required number of taps with the required number of fingers ends
// without moving more than 10 points; taps of a multi-tap must follow within 0.35 s.
// Main thread only.
#include <memory>

#include "platform/ui/GestureRecognizer.h"

namespace foundation {
class Timer;
}

namespace ui {

class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  ~TapGestureRecognizer() override;

  int numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(int n) { tapsRequired_ = n < 1 ? 1 : n; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }

  void touchesBegan(const TouchSet& touches) override;
  void touchesMoved(const TouchSet& touches) override;
  void touchesEnded(const TouchSet& touches) override;
  void reset() override;

  static constexpr double kMaximumTapInterval = 0.35;
  static constexpr double kAllowableMovement = 10;

 private:
  void failAfterInterval();
  int tapsRequired_ = 1;
  int touchesRequired_ = 1;
  int taps_ = 0;
  std::size_t maxTouches_ = 0;
  Point start_;
  std::shared_ptr<foundation::Timer> timer_;
};

}  // namespace ui
