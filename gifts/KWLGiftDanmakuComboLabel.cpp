#include "gifts/KWLGiftDanmakuComboLabel.h"

#include <cmath>

ui::AffineTransform KWLGiftDanmakuComboLabel::anchoredScale(double scale) const {
  // Scaling about the centre moves the anchor by (1 - s) times its offset from the centre
  // the other way; the translation puts it back.
  const double dx = (kAnchorX - 0.5) * bounds().width();
  return ui::AffineTransform::scale(scale, scale).concat(ui::AffineTransform::translation((1 - scale) * dx, 0));
}

void KWLGiftDanmakuComboLabel::drawTextInRect(ui::GraphicsContext& context, const ui::Rect& rect) {
  const ui::Color fill = textColor();
  const ui::Size shadowOffset = this->shadowOffset();
  // The outline: the glyphs in the outline colour around their own edge.
  setTextColor(outlineColor());
  const double r = kOutlineWidth / 2;
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4;
    ui::Label::drawTextInRect(context, rect.offsetBy(r * std::cos(a), r * std::sin(a)));
  }
  // The fill on top, its shadow (when the label has a shadow colour) one point to the left.
  setTextColor(fill);
  setShadowOffset({-1, 0});
  ui::Label::drawTextInRect(context, rect);
  setShadowOffset(shadowOffset);
}
