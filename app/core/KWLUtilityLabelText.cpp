// The name and bio line of user cards and cells.
#include "app/models/KWLUser.h"
#include "app/core/KWLUtility.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "platform/ui/AttributedString.h"

namespace {
// Only white space and line breaks, the Unicode ones included (no-break, ideographic,
// line and paragraph separators, ...).
bool isBlank(std::string_view text) {
  static const std::string_view kWide[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002",
                                           "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                                           "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
                                           "\u3000"};
  while (!text.empty()) {
    if (std::string_view(" \t\n\r\v\f").find(text.front()) != std::string_view::npos) {
      text.remove_prefix(1);
      continue;
    }
    bool matched = false;
    for (std::string_view space : kWide) {
      if (text.starts_with(space)) {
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

std::optional<ui::AttributedString> KWLUtility::getLabelAttributedText(const std::shared_ptr<KWLUser>& user,
                                                                       double lineHeight, const ui::Font& font,
                                                                       const ui::Color& textColor,
                                                                       const ui::Rect& attachmentBounds,
                                                                       ui::TextAlignment alignment, bool isName) {
  if (!user) return std::nullopt;
  ui::ParagraphStyle paragraph;
  paragraph.minimumLineHeight = lineHeight;
  paragraph.maximumLineHeight = lineHeight;
  paragraph.alignment = alignment;
  paragraph.lineBreakMode = ui::LineBreakMode::TruncatingMiddle;
  ui::TextAttributes attributes;
  attributes.font = font;
  attributes.foregroundColor = textColor;
  attributes.paragraphStyle = paragraph;

  if (isName && user->userName()) return ui::AttributedString(*user->userName() + " ", attributes);

  const auto& bio = user->bio();
  if (!bio || isBlank(*bio)) return std::nullopt;
  ui::AttributedString text(*bio + " ", attributes);
  const auto& level = user->vipLevel();
  if (level && (*level == "vip" || *level == "vvip")) {
    text.append(kwl_attachmentAttributedStringWithImageNamed("icon_confirmed_y", attachmentBounds));
  }
  return text;
}
