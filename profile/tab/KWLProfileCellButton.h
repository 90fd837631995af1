#pragma once
// A button with a fixed split of its content: the image in the left 40 % (3 in, 2 down),
// the title in the right 60 % (1.5 past the image's share, 3 down), each as high as the
// content. Only the content's size is used, not its origin. Main queue only.
#include "platform/ui/Button.h"

class KWLProfileCellButton : public ui::Button {
 public:
  using ui::Button::Button;
  ui::Rect imageRectForContentRect(const ui::Rect& contentRect) const override;
  ui::Rect titleRectForContentRect(const ui::Rect& contentRect) const override;
};
