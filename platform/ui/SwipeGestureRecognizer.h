#pragma once
// Recognises a quick stroke of at least 50 points, mostly along one of the allowed
// directions, lifted within 0.5 s. Main thread only.
#include "platform/ui/GestureRecognizer.h"

namespace ui {

using SwipeDirection = unsigned;
namespace SwipeDirections {
inline constexpr SwipeDirection Right = 1u << 0;
inline constexpr SwipeDirection Left = 1u << 1;
inline constexpr SwipeDirection Up = 1u << 2;
inline constexpr SwipeDirection Down = 1u << 3;
}  // namespace SwipeDirections

class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;

  SwipeDirection direction() const { return direction_; }
  void setDirection(SwipeDirection d) { direction_ = d; }

  void touchesBegan(const TouchSet& touches) override;
  void touchesEnded(const TouchSet& touches) override;

  static constexpr double kMinimumDistance = 50;
  static constexpr double kMaximumDuration = 0.5;

 private:
  SwipeDirection direction_ = SwipeDirections::Right;
  Point start_;
  double startTime_ = 0;
};

}  // namespace ui
