/*
 * Stores text with a list of attribute spans and resolves them on demand. Adding or appending only
 * pushes spans; attributesAt() merges those covering an index in the order added, and runs() cuts
 * the text at the span edges and asks attributesAt() for each piece. cacheKey() writes the text
 * and the runs into one string, which also serves equality. The length and the key are computed
 * lazily and kept, so code that changes text_ or spans_ must reset the one it affects.
 */
#include "platform/ui/AttributedString.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/ui/Image.h"

namespace ui {

void TextAttributes::merge(const TextAttributes& o) {
  // Each test asks whether the field is set, not what it holds: UnderlineStyle::None or a kern of
  // 0 in `o` still replaces ours. A merge can therefore override a field but never unset it, and a
  // paragraph style is replaced whole, not field by field.
  if (o.font) font = o.font;
  if (o.foregroundColor) foregroundColor = o.foregroundColor;
  if (o.backgroundColor) backgroundColor = o.backgroundColor;
  if (o.underline) underline = o.underline;
  if (o.underlineColor) underlineColor = o.underlineColor;
  if (o.paragraphStyle) paragraphStyle = o.paragraphStyle;
  if (o.attachment) attachment = o.attachment;
  if (o.kern) kern = o.kern;
  if (o.strokeColor) strokeColor = o.strokeColor;
  if (o.strokeWidth) strokeWidth = o.strokeWidth;
  if (o.shadow) shadow = o.shadow;
}

AttributedString::AttributedString(std::string text, TextAttributes attributes) : text_(std::move(text)) {
  // Default attributes add no span, so plain text keeps spans_ empty.
  if (attributes != TextAttributes{}) spans_.push_back({{0, length()}, std::move(attributes)});
}

AttributedString AttributedString::attachment(TextAttachment attachment) {
  TextAttributes a;
  a.attachment = std::move(attachment);
  // Three bytes in UTF-8 but one UTF-16 unit, so the attachment's span is {0, 1}.
  return AttributedString("\xEF\xBF\xBC", std::move(a));  // U+FFFC
}

std::size_t AttributedString::length() const {
  // npos stands for "not counted yet".
  if (length_ == std::string::npos) length_ = foundation::utf16Length(text_);
  return length_;
}

void AttributedString::addAttributes(const TextAttributes& attributes, foundation::TextRange range) {
  const std::size_t len = length();
  if (range.location >= len) return;
  // Comparing with the room left avoids adding location and length, which could overflow for a
  // huge length. With 10 units, {7, 9} becomes {7, 3}.
  range.length = std::min(range.length, len - range.location);
  if (range.length == 0) return;
  spans_.push_back({range, attributes});
  key_.clear();
}

void AttributedString::append(const AttributedString& other) {
  // Taken before the text grows, since it is where the other string's units will start. Appending
  // to "ab" turns a span {0, 3} into {2, 3}; our own spans do not stretch over the new text.
  const std::size_t shift = length();
  text_ += other.text_;
  length_ = std::string::npos;
  for (Run run : other.spans_) {
    run.range.location += shift;
    spans_.push_back(std::move(run));
  }
  key_.clear();
}

void AttributedString::append(std::string_view text, const TextAttributes& attributes) {
  append(AttributedString(std::string(text), attributes));
}

TextAttributes AttributedString::attributesAt(std::size_t index) const {
  TextAttributes out;
  for (const Run& s : spans_) {
    // The end is exclusive, and an index past the text matches nothing and gives empty attributes.
    if (index >= s.range.location && index < s.range.end()) out.merge(s.attributes);
  }
  return out;
}

std::vector<AttributedString::Run> AttributedString::runs() const {
  std::vector<Run> out;
  const std::size_t len = length();
  if (len == 0) return out;
  // Attributes can change only at a span edge, so these sorted, unique cuts are enough. Spans {0,
  // 10} and {3, 3} over 10 units give the cuts 0, 3, 6, 10 and up to three runs. Starting with 0
  // and len makes the runs cover the whole text, including parts without attributes.
  std::set<std::size_t> cuts{0, len};
  for (const Run& s : spans_) {
    cuts.insert(s.range.location);
    cuts.insert(std::min(len, s.range.end()));
  }
  std::size_t prev = 0;
  for (auto it = std::next(cuts.begin()); it != cuts.end(); ++it) {
    TextAttributes a = attributesAt(prev);
    // Neighbours that resolve to the same attributes are joined, so the way spans were added does
    // not show in the runs or in the key.
    if (!out.empty() && out.back().attributes == a) {
      out.back().range.length += *it - prev;
    } else {
      out.push_back({{prev, *it - prev}, std::move(a)});
    }
    prev = *it;
  }
  return out;
}

std::optional<ParagraphStyle> AttributedString::paragraphStyle() const {
  for (const Run& s : spans_) {
    if (s.attributes.paragraphStyle) return s.attributes.paragraphStyle;
  }
  return std::nullopt;
}

bool AttributedString::hasAttachments() const {
  for (const Run& s : spans_) {
    if (s.attributes.attachment) return true;
  }
  return false;
}

namespace {
void appendColor(std::string& k, const Color& c) {
  char buf[64];
  // The pattern's address tells apart pattern colours whose rgba8() is the same.
  std::snprintf(buf, sizeof buf, "%08x%p", c.rgba8(), static_cast<const void*>(c.pattern.get()));
  k += buf;
}
void appendNumber(std::string& k, double v) {
  char buf[32];
  // The comma ends the number, so that 1.5 and 2 read as "1.5000,2.0000," and cannot run together.
  std::snprintf(buf, sizeof buf, "%.4f,", v);
  k += buf;
}
}  // namespace

const std::string& AttributedString::cacheKey() const {
  // A built key is never empty, as even an empty string gives "0:", so empty can mean "not built".
  if (!key_.empty()) return key_;
  // The byte count in front marks where the text ends, so a '|' or a digit inside the text cannot
  // pass for the start of a run.
  std::string k = std::to_string(text_.size());
  k += ':';
  k += text_;
  for (const Run& r : runs()) {
    const TextAttributes& a = r.attributes;
    k += '|';
    k += std::to_string(r.range.location) + '+' + std::to_string(r.range.length);
    if (a.font) {
      k += 'F' + a.font->family + '/';
      appendNumber(k, a.font->pointSize);
      k += std::to_string(a.font->weight) + (a.font->italic ? "i" : "");
    }
    // The comma operator keeps both the letter and the value under the `if`. Letters differ by
    // case: 'U' is the underline style and 'u' its colour, 'S' the stroke colour and 's' its
    // width.
    if (a.foregroundColor) k += 'C', appendColor(k, *a.foregroundColor);
    if (a.backgroundColor) k += 'B', appendColor(k, *a.backgroundColor);
    if (a.underline) k += 'U' + std::to_string(static_cast<int>(*a.underline));
    if (a.underlineColor) k += 'u', appendColor(k, *a.underlineColor);
    if (a.paragraphStyle) {
      const ParagraphStyle& p = *a.paragraphStyle;
      k += 'P' + std::to_string(static_cast<int>(p.alignment)) + std::to_string(static_cast<int>(p.lineBreakMode));
      appendNumber(k, p.minimumLineHeight);
      appendNumber(k, p.maximumLineHeight);
      appendNumber(k, p.lineSpacing);
    }
    if (a.attachment) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "A%p,", static_cast<const void*>(a.attachment->image.get()));
      k += buf;
      appendNumber(k, a.attachment->bounds.x());
      appendNumber(k, a.attachment->bounds.y());
      appendNumber(k, a.attachment->bounds.width());
      appendNumber(k, a.attachment->bounds.height());
    }
    if (a.kern) k += 'K', appendNumber(k, *a.kern);
    if (a.strokeColor) k += 'S', appendColor(k, *a.strokeColor);
    if (a.strokeWidth) k += 's', appendNumber(k, *a.strokeWidth);
    if (a.shadow) {
      k += 'D';
      appendColor(k, a.shadow->color);
      appendNumber(k, a.shadow->offset.width);
      appendNumber(k, a.shadow->offset.height);
      appendNumber(k, a.shadow->blurRadius);
    }
  }
  key_ = std::move(k);
  return key_;
}

}  // namespace ui
