#pragma once
// A button whose touch area grows to 44 by 44 points around its centre when it is smaller
// than that in both directions. Main thread only.
#include "platform/ui/Button.h"

class KWLEnlargeButton : public ui::Button {
 public:
  using ui::Button::Button;
  static constexpr double kMinimumTouchSide = 44;
  bool pointInside(ui::Point point) const override;
};
