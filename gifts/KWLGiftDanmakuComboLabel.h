#pragma once
// The combo counter of a gift card ("X 3"): its text drawn twice, first as a light grey
// outline 1.5 points wide, then filled in the label's own colour with its shadow one point to the left.
// The counter scales about a point at 30 % of its width (the pop of each combo step):
// anchoredScale gives the transform that does so with the toolkit's centre-based
// transforms. Main queue only.
#include "platform/ui/Label.h"

class KWLGiftDanmakuComboLabel : public ui::Label {
 public:
  static constexpr double kOutlineWidth = 1.5;
  static constexpr double kAnchorX = 0.3;
  static ui::Color outlineColor() { return ui::Color::rgb255(237, 237, 237); }

  using ui::Label::Label;
  // A scale of `scale` in both directions about (kAnchorX, 0.5) of the bounds.
  ui::AffineTransform anchoredScale(double scale) const;
  void drawTextInRect(ui::GraphicsContext& context, const ui::Rect& rect) override;
};
