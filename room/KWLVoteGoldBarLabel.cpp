#include "room/KWLVoteGoldBarLabel.h"

#include <cmath>

void KWLVoteGoldBarLabel::drawTextInRect(ui::GraphicsContext& context, const ui::Rect& rect) {
  // The outline: the text in the stroke colour around the glyphs, then the fill on top.
  const ui::Color fill = textColor();
  setTextColor(strokeColor());
  const double r = kStrokeWidth / 2;
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4;
    ui::Label::drawTextInRect(context, rect.offsetBy(r * std::cos(a), r * std::sin(a)));
  }
  setTextColor(fill);
  ui::Label::drawTextInRect(context, rect.offsetBy(-1, 0));
}
