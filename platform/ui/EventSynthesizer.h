#pragma once
// Sends touches to a window as a finger would, for tests and the window host: taps, drags,
// long presses and pinches at points in window coordinates. Under the manual clock the
// clock advances between steps (so velocities and press durations are real); under the
// system clock the steps carry no delay. Main thread only.
#include "platform/ui/Geometry.h"

namespace ui {

class View;
class Window;

class EventSynthesizer {
 public:
  // Returns the view the touch landed on (null when none).
  static View* tap(Window& window, Point point, int taps = 1);
  static View* drag(Window& window, Point from, Point to, int steps = 10, double seconds = 0.2);
  static View* longPress(Window& window, Point point, double seconds = 0.6);
  static void pinch(Window& window, Point center, double startDistance, double endDistance, int steps = 10,
                    double seconds = 0.3);
};

}  // namespace ui
