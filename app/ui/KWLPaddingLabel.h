#pragma once
// A label whose text keeps `padding` from its edges; its sizes include the padding.
// Main thread only.
#include "platform/ui/Label.h"

class KWLPaddingLabel : public ui::Label {
 public:
  using ui::Label::Label;
  const ui::EdgeInsets& padding() const { return padding_; }
  void setPadding(const ui::EdgeInsets& padding);

  void drawTextInRect(ui::GraphicsContext& context, const ui::Rect& rect) override;
  ui::Size intrinsicContentSize() const override;
  ui::Size sizeThatFits(ui::Size size) const override;

 private:
  ui::EdgeInsets padding_;
};
