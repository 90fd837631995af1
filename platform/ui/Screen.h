#pragma once
// The main screen: bounds in points (375 x 667 by default) and scale (2). Tests set other
// sizes (320 x 480 for small-screen cases) and call reset() afterwards. Main thread only.
#include "platform/ui/Geometry.h"

namespace ui {

class Screen {
 public:
  static Screen& main();
  Rect bounds() const { return {0, 0, size_.width, size_.height}; }
  Size size() const { return size_; }
  double scale() const { return scale_; }
  void setSize(Size size) { size_ = size; }
  void setScale(double scale) { scale_ = scale > 0 ? scale : 1; }
  void reset() {
    size_ = {375, 667};
    scale_ = 2;
  }
  static constexpr double kStatusBarHeight = 20;

 private:
  Size size_{375, 667};
  double scale_ = 2;
};

}  // namespace ui
