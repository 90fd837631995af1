#include "platform/ui/Label.h"

#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"

namespace ui {

Label::Label() {
  setUserInteractionEnabled(false);
  setBackgroundColor(Color::clearColor());
  setOpaque(false);
  setContentMode(ContentMode::Redraw);
}

Label::Label(const Rect& frame) : Label() { setFrame(frame); }

void Label::textChanged() {
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Label::setText(std::string text) {
  text_ = std::move(text);
  attributed_.reset();
  textChanged();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
  if (text) text_ = text->text();
  attributed_ = std::move(text);
  textChanged();
}

AttributedString Label::attributedText() const {
  if (attributed_) return *attributed_;
  TextAttributes a;
  a.font = font_;
  a.foregroundColor = textColor_;
  return AttributedString(text_, a);
}

void Label::setFont(Font font) {
  font_ = std::move(font);
  textChanged();
}
void Label::setTextColor(Color color) {
  textColor_ = std::move(color);
  setNeedsDisplay();
}
void Label::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}
void Label::setNumberOfLines(int n) {
  lines_ = n < 0 ? 0 : n;
  textChanged();
}
void Label::setLineBreakMode(LineBreakMode mode) {
  lineBreak_ = mode;
  textChanged();
}
void Label::setPreferredMaxLayoutWidth(double w) {
  preferredMaxWidth_ = w;
  textChanged();
}

TextLayoutOptions Label::layoutOptions(double width, int lines) const {
  TextLayoutOptions o;
  o.width = width;
  o.numberOfLines = lines;
  o.lineBreakMode = lineBreak_;
  // Wrapping modes apply to every line; a truncating mode with more than one line wraps by
  // words and truncates the last line.
  o.alignment = alignment_;
  o.defaultFont = font_;
  o.defaultColor = enabled_ ? textColor_ : textColor_.withAlpha(textColor_.alpha * 0.5);
  return o;
}

Rect Label::textRectForBounds(const Rect& b, int numberOfLines) const {
  if (text_.empty()) return {b.origin, {0, 0}};
  const Size s = TextLayout::measure(attributedText(), layoutOptions(b.width() > 0 ? b.width() : 0, numberOfLines));
  return {b.origin, {std::min(std::ceil(s.width), b.width() > 0 ? b.width() : std::ceil(s.width)),
                     std::min(std::ceil(s.height), b.height() > 0 ? b.height() : std::ceil(s.height))}};
}

Size Label::sizeThatFits(Size size) const {
  if (text_.empty()) return {0, 0};
  const double width = size.width > 0 ? size.width : 0;
  const Size s = TextLayout::measure(attributedText(), layoutOptions(width, lines_));
  return {std::ceil(s.width), std::ceil(s.height)};
}

Size Label::intrinsicContentSize() const {
  double width = 0;
  if (lines_ != 1) width = preferredMaxWidth_ > 0 ? preferredMaxWidth_ : 0;
  if (text_.empty()) return {0, 0};
  const Size s = TextLayout::measure(attributedText(), layoutOptions(width, lines_));
  return {std::ceil(s.width), std::ceil(s.height)};
}

void Label::drawTextInRect(GraphicsContext& ctx, const Rect& rect) {
  if (text_.empty()) return;
  const auto options = layoutOptions(rect.width(), lines_);
  const AttributedString text = attributedText();
  const Size s = TextLayout::measure(text, options);
  // Vertically centred; text taller than the rect starts at its top.
  const double y = rect.y() + std::max(0.0, (rect.height() - s.height) / 2);
  if (shadowColor_) {
    AttributedString shadowText = text;
    TextAttributes a;
    a.foregroundColor = *shadowColor_;
    shadowText.addAttributes(a);
    TextLayout::draw(ctx, shadowText, {rect.x() + shadowOffset_.width, y + shadowOffset_.height, rect.width(), s.height},
                     options);
  }
  TextLayout::draw(ctx, text, {rect.x(), y, rect.width(), s.height}, options);
}

void Label::draw(GraphicsContext& ctx, const Rect&) { drawTextInRect(ctx, bounds()); }

}  // namespace ui
