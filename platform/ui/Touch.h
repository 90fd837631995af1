#pragma once
// One finger on the screen: where it is in the window, its phase, the view it began in and
// how many quick taps it belongs to. Made and updated by Window::sendTouches. Main thread only.
#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {

class View;
class Window;

enum class TouchPhase : unsigned char { Began = 0, Moved, Stationary, Ended, Cancelled };

class Touch {
 public:
  Touch(int identifier, Point windowLocation, double timestamp)
      : identifier_(identifier), location_(windowLocation), previous_(windowLocation), timestamp_(timestamp) {}

  int identifier() const { return identifier_; }
  TouchPhase phase() const { return phase_; }
  // In the given view's bounds coordinates (null: the window's).
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;
  Point locationInWindow() const { return location_; }
  double timestamp() const { return timestamp_; }  // seconds on foundation::Clock
  int tapCount() const { return tapCount_; }
  View* view() const { return view_.lock().get(); }
  Window* window() const { return window_; }

 private:
  friend class Window;
  int identifier_;
  TouchPhase phase_ = TouchPhase::Began;
  Point location_;
  Point previous_;
  double timestamp_;
  int tapCount_ = 1;
  std::weak_ptr<View> view_;
  Window* window_ = nullptr;
};

}  // namespace ui
