#pragma once
// Begins once the fingers stayed down for minimumPressDuration (0.5 s) without moving more
// than allowableMovement (10 pt); then Changed on moves and Ended when lifted. Reads
// foundation::Clock. Main thread only.
#include <memory>

#include "platform/ui/GestureRecognizer.h"

namespace foundation {
class Timer;
}

namespace ui {

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  ~LongPressGestureRecognizer() override;

  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double s) { minimumPressDuration_ = s; }
  double allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(double pt) { allowableMovement_ = pt; }

  void touchesBegan(const TouchSet& touches) override;
  void touchesMoved(const TouchSet& touches) override;
  void touchesEnded(const TouchSet& touches) override;
  void reset() override;

 private:
  double minimumPressDuration_ = 0.5;
  double allowableMovement_ = 10;
  Point start_;
  std::shared_ptr<foundation::Timer> timer_;
};

}  // namespace ui
