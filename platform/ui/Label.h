#pragma once
// A label: plain text with font, colour and alignment, or attributed text; a number of lines
// (0: unlimited); truncation; a preferred width for its intrinsic size. Measured and drawn
// by TextLayout, vertically centred in its bounds like the platform's. textRectForBounds
// and drawTextInRect may be overridden (padding, stroke-then-fill). Main thread only.
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

namespace ui {

struct TextLayoutOptions;

class Label : public View {
 public:
  Label();
  explicit Label(const Rect& frame);

  const std::string& text() const { return text_; }
  void setText(std::string text);
  // The attributed text in effect (built from the plain properties when none was set).
  AttributedString attributedText() const;
  bool hasAttributedText() const { return attributed_.has_value(); }
  void setAttributedText(std::optional<AttributedString> text);

  const Font& font() const { return font_; }
  void setFont(Font font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int n);
  LineBreakMode lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(LineBreakMode mode);
  double preferredMaxLayoutWidth() const { return preferredMaxWidth_; }
  void setPreferredMaxLayoutWidth(double w);
  std::optional<Color> shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> c) { shadowColor_ = std::move(c); }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s) { shadowOffset_ = s; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }

  // The rectangle the text takes inside `bounds` with at most `numberOfLines` lines.
  virtual Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;
  virtual void drawTextInRect(GraphicsContext& context, const Rect& rect);

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  void draw(GraphicsContext& context, const Rect& rect) override;

 protected:
  TextLayoutOptions layoutOptions(double width, int lines) const;

 private:
  void textChanged();
  std::string text_;
  std::optional<AttributedString> attributed_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Natural;
  int lines_ = 1;
  LineBreakMode lineBreak_ = LineBreakMode::TruncatingTail;
  double preferredMaxWidth_ = 0;
  std::optional<Color> shadowColor_;
  Size shadowOffset_{0, -1};
  bool enabled_ = true;
};

}  // namespace ui
