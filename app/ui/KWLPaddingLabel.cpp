/*
 * Insets the text when drawing and adds the same padding to the reported sizes.
 */
#include "app/ui/KWLPaddingLabel.h"

void KWLPaddingLabel::setPadding(const ui::EdgeInsets& padding) {
  padding_ = padding;
  // Padding affects both the size and the text's position, so layout and drawing must both be
  // refreshed.
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void KWLPaddingLabel::drawTextInRect(ui::GraphicsContext& context, const ui::Rect& rect) {
  ui::Label::drawTextInRect(context, rect.inset(padding_));
}

ui::Size KWLPaddingLabel::intrinsicContentSize() const {
  const ui::Size s = ui::Label::intrinsicContentSize();
  // Text of 40 by 20 with 8 at the sides and 4 above and below reports 56 by 28.
  return {s.width + padding_.left + padding_.right, s.height + padding_.top + padding_.bottom};
}

ui::Size KWLPaddingLabel::sizeThatFits(ui::Size size) const {
  const ui::Size s = ui::Label::sizeThatFits(size);
  return {s.width + padding_.left + padding_.right, s.height + padding_.top + padding_.bottom};
}
