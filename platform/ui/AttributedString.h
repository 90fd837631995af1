#pragma once
// Text with attributes over UTF-16 ranges (the platform counts text in UTF-16 units):
// font, colours, underline, paragraph style (alignment, truncation, line heights),
// image attachments with bounds, kerning, stroke and shadow. Later attributes added over a
// range override earlier ones for the fields they set. Value type; any thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Utf16.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextStyle.h"

namespace ui {

class Image;

struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::Natural;
  LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
  double minimumLineHeight = 0;
  double maximumLineHeight = 0;
  double lineSpacing = 0;
  bool operator==(const ParagraphStyle&) const = default;
};

// An inline image. `bounds.origin.y` is measured up from the baseline (negative moves it down).
struct TextAttachment {
  std::shared_ptr<const Image> image;
  Rect bounds;
  bool operator==(const TextAttachment&) const = default;
};

struct TextShadow {
  Color color = Color::rgba(0, 0, 0, 1.0 / 3);
  Size offset;
  double blurRadius = 0;
  bool operator==(const TextShadow&) const = default;
};

enum class UnderlineStyle : std::uint8_t { None = 0, Single = 1, Double = 2 };

struct TextAttributes {
  std::optional<Font> font;
  std::optional<Color> foregroundColor;
  std::optional<Color> backgroundColor;
  std::optional<UnderlineStyle> underline;
  std::optional<Color> underlineColor;
  std::optional<ParagraphStyle> paragraphStyle;
  std::optional<TextAttachment> attachment;
  std::optional<double> kern;
  std::optional<Color> strokeColor;
  std::optional<double> strokeWidth;
  std::optional<TextShadow> shadow;

  // Fields set in `over` replace ours.
  void merge(const TextAttributes& over);
  bool operator==(const TextAttributes&) const = default;
};

class AttributedString {
 public:
  struct Run {
    foundation::TextRange range;  // UTF-16 units
    TextAttributes attributes;
  };

  AttributedString() = default;
  explicit AttributedString(std::string text, TextAttributes attributes = {});
  // One object-replacement character carrying the attachment.
  static AttributedString attachment(TextAttachment attachment);

  const std::string& text() const { return text_; }
  std::size_t length() const;  // UTF-16 units
  bool empty() const { return text_.empty(); }

  // Range in UTF-16 units, clamped to the text.
  void addAttributes(const TextAttributes& attributes, foundation::TextRange range);
  void addAttributes(const TextAttributes& attributes) { addAttributes(attributes, {0, length()}); }
  void append(const AttributedString& other);
  void append(std::string_view text, const TextAttributes& attributes = {});

  // The attributes in effect at a UTF-16 index, and maximal runs of equal attributes.
  TextAttributes attributesAt(std::size_t index) const;
  std::vector<Run> runs() const;
  // The first paragraph style in the text, if any.
  std::optional<ParagraphStyle> paragraphStyle() const;
  bool hasAttachments() const;

  // A text that identifies the string and all its attributes (the layout cache key).
  const std::string& cacheKey() const;
  bool operator==(const AttributedString& o) const { return cacheKey() == o.cacheKey(); }

 private:
  std::string text_;
  std::vector<Run> spans_;  // in the order added; later ones win
  mutable std::string key_;
  mutable std::size_t length_ = std::string::npos;
};

}  // namespace ui
