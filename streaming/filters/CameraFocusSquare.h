#pragma once
// The square drawn where a tap focused: clear, a white 1-point border with 4-point corners,
// whose border colour turns red twice ("selectionAnimation"). Main thread only.
#include "platform/ui/View.h"

class CameraFocusSquare : public ui::View {
 public:
  explicit CameraFocusSquare(const ui::Rect& frame);
};
