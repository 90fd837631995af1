// Attributed texts of cards and cells: the name and bio line, a text with an image, and
// durations with their unit word set smaller.
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "models/app/KWLUser.h"
#include "platform/ui/AttributedString.h"

namespace {
// One line in the font and colour, its height fixed, truncated in the middle.
ui::TextAttributes lineAttributes(double lineHeight, const ui::Font& font, const ui::Color& textColor,
                                  ui::TextAlignment alignment) {
  // Both height bounds get the same value, which is what fixes the line; with a minimum alone, a
  // taller font or image could still stretch it.
  ui::ParagraphStyle paragraph;
  paragraph.minimumLineHeight = lineHeight;
  paragraph.maximumLineHeight = lineHeight;
  paragraph.alignment = alignment;
  paragraph.lineBreakMode = ui::LineBreakMode::TruncatingMiddle;
  ui::TextAttributes attributes;
  attributes.font = font;
  attributes.foregroundColor = textColor;
  attributes.paragraphStyle = paragraph;
  return attributes;
}

// Only white space and line breaks, the Unicode ones included (no-break, ideographic,
// line and paragraph separators, ...).
bool isBlank(std::string_view text) {
  // Each entry is the UTF-8 encoding of one character, two or three bytes long, so it has to be
  // matched as a prefix and not as a single char.
  static const std::string_view kWide[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002",
                                           "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                                           "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
                                           "\u3000"};
  // Eats one white space character from the front per pass and stops at the first thing that is
  // none. An empty text never enters the loop and so counts as blank.
  while (!text.empty()) {
    if (std::string_view(" \t\n\r\v\f").find(text.front()) != std::string_view::npos) {
      text.remove_prefix(1);
      continue;
    }
    bool matched = false;
    for (std::string_view space : kWide) {
      if (text.starts_with(space)) {
        // The whole encoding has to go at once: a leftover continuation byte would match nothing
        // and make a blank text look filled.
        text.remove_prefix(space.size());
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}
}  // namespace

// Asks for the name or the bio line through isName, but a user without a name falls through to the
// bio even when the name was asked for. The result is nullopt when there is no user, or when the
// bio is needed and is absent or blank.
std::optional<ui::AttributedString> KWLUtility::getLabelAttributedText(const std::shared_ptr<KWLUser>& user,
                                                                       double lineHeight, const ui::Font& font,
                                                                       const ui::Color& textColor,
                                                                       const ui::Rect& attachmentBounds,
                                                                       ui::TextAlignment alignment, bool isName) {
  if (!user) return std::nullopt;
  const ui::TextAttributes attributes = lineAttributes(lineHeight, font, textColor, alignment);

  // This returns before the level is looked at, so a name never carries the image. A name that is
  // present but empty also ends here, as a single space.
  if (isName && user->userName()) return ui::AttributedString(*user->userName() + " ", attributes);

  const auto& bio = user->bio();
  if (!bio || isBlank(*bio)) return std::nullopt;
  // The blank test only decides whether there is a line; the bio itself is shown untrimmed. The
  // added space separates it from the image that may follow.
  ui::AttributedString text(*bio + " ", attributes);
  const auto& level = user->vipLevel();
  if (level && (*level == "vip" || *level == "vvip")) {
    text.append(kwl_attachmentAttributedStringWithImageNamed("icon_confirmed_y", attachmentBounds));
  }
  return text;
}

// Unlike the label text above, this always yields a text: with nothing to show, it is one space
// followed by the image.
ui::AttributedString KWLUtility::attributedText(const std::optional<std::string>& text, double lineHeight,
                                                const ui::Font& font, const ui::Color& textColor,
                                                const ui::Rect& attachmentBounds, ui::TextAlignment alignment,
                                                std::string_view imageName) {
  // Only the exact text "0" is hidden, just like an absent one; "00" or "0.0" would be shown.
  const std::string shown = text && *text != "0" ? *text : std::string();
  ui::AttributedString result(shown + " ", lineAttributes(lineHeight, font, textColor, alignment));
  result.append(kwl_attachmentAttributedStringWithImageNamed(imageName, attachmentBounds));
  return result;
}

// Takes the finished text of the plain overload and cuts it in two, so both show the same value.
// 7200 seconds give "2" in the caller's font and the hour word in the small one; absent seconds
// give an empty text.
ui::AttributedString KWLUtility::durationWithNumber(std::optional<std::int64_t> seconds, const ui::Font& font) {
  const std::string text = durationWithNumber(seconds);
  if (text.empty()) return ui::AttributedString();
  // The unit word is what follows the digits.
  std::size_t digits = 0;
  // A minus sign is accepted only in first place, so -120 seconds split into "-2" and the unit.
  // The scan ends at the first byte that is no ASCII digit, whatever language the unit is in.
  while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') || (digits == 0 && text[0] == '-'))) {
    ++digits;
  }
  ui::TextAttributes number;
  number.font = font;
  ui::TextAttributes unit;
  unit.font = KWLConfig::baseRegularFontWithSize(10);
  ui::AttributedString result(text.substr(0, digits), number);
  result.append(text.substr(digits), unit);
  return result;
}
