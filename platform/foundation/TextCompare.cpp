#include "platform/foundation/TextCompare.h"

#include <algorithm>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace foundation {
namespace {

icu::UnicodeString folded(std::string_view text) {
  // ICU lengths are 32-bit; nothing this large is ever compared, but never overflow.
  const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
  s.foldCase(U_FOLD_CASE_DEFAULT);
  return s;
}

}  // namespace

bool containsCaseInsensitive(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return false;
  const icu::UnicodeString n = folded(needle);
  if (n.isEmpty()) return false;
  return folded(haystack).indexOf(n) >= 0;
}

std::weak_ordering caseInsensitiveCompare(std::string_view a, std::string_view b) {
  // compareCodePointOrder orders by code point, not by UTF-16 unit.
  const int8_t r = folded(a).compareCodePointOrder(folded(b));
  if (r < 0) return std::weak_ordering::less;
  if (r > 0) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

std::string caseFold(std::string_view text) {
  std::string out;
  folded(text).toUTF8String(out);
  return out;
}

}  // namespace foundation
