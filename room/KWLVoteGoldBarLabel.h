#pragma once
// A label whose text is drawn with a yellow outline (2.5 points wide) under the fill in the
// label's own colour, nudged one point to the left. Used for the vote totals and the
// countdown. Main queue only.
#include "platform/ui/Label.h"

class KWLVoteGoldBarLabel : public ui::Label {
 public:
  static constexpr double kStrokeWidth = 2.5;
  static ui::Color strokeColor() { return ui::Color::rgba(1, 234 / 255.0, 0, 1); }

  void drawTextInRect(ui::GraphicsContext& context, const ui::Rect& rect) override;
};
