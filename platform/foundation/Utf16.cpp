#include "platform/foundation/Utf16.h"

#include <algorithm>
#include <cstdint>

namespace foundation {
namespace {

struct Step {
  std::size_t bytes;  // bytes of this code point (or of the ill-formed subsequence)
  std::size_t units;  // UTF-16 units it counts as
};

// Decodes one code point at `i` (i < text.size()). Follows the Unicode "maximal
// subpart" rule for ill-formed input: the longest valid prefix of a sequence is
// consumed as one replacement character, and at least one byte always is.
Step step(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(text[i]);
  if (b0 < 0x80) return {1, 1};
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;       // no overlong forms
    if (b0 == 0xED) hi = 0x9F;       // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;       // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
  } else {
    return {1, 1};  // stray continuation byte or invalid lead
  }
  std::size_t n = 1;
  for (; n <= need; ++n) {
    if (i + n >= text.size()) return {n, 1};
    const auto b = static_cast<std::uint8_t>(text[i + n]);
    const std::uint8_t low = n == 1 ? lo : 0x80;
    const std::uint8_t high = n == 1 ? hi : 0xBF;
    if (b < low || b > high) return {n, 1};
  }
  return {n, need == 3 ? std::size_t{2} : std::size_t{1}};
}

}  // namespace

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const Step s = step(utf8, i);
    units += s.units;
    i += s.bytes;
  }
  return units;
}

namespace {
// Byte offset for a UTF-16 index; `roundUp` moves an index inside a pair past the pair.
std::size_t offsetForIndex(std::string_view utf8, std::size_t index, bool roundUp) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const Step s = step(utf8, i);
    if (units + s.units > index) {
      // `index` lies in this code point: at its start, or inside a surrogate pair.
      return (units == index || !roundUp) ? i : i + s.bytes;
    }
    units += s.units;
    i += s.bytes;
  }
  return utf8.size();
}

// UTF-16 index for a byte offset; `roundUp` moves an offset inside a sequence past it.
std::size_t indexForOffset(std::string_view utf8, std::size_t offset, bool roundUp) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const Step s = step(utf8, i);
    if (i + s.bytes > offset) {
      return (i == offset || !roundUp) ? units : units + s.units;
    }
    units += s.units;
    i += s.bytes;
  }
  return units;
}

// Saturating a + b for lengths that may be huge (NSNotFound-like values).
std::size_t saturatingEnd(TextRange r) {
  return r.length > SIZE_MAX - r.location ? SIZE_MAX : r.location + r.length;
}
}  // namespace

std::size_t utf8OffsetForUtf16Index(std::string_view utf8, std::size_t index) {
  return offsetForIndex(utf8, index, false);
}

std::size_t utf16IndexForUtf8Offset(std::string_view utf8, std::size_t offset) {
  return indexForOffset(utf8, offset, false);
}

TextRange utf8RangeForUtf16Range(std::string_view utf8, TextRange utf16Range) {
  const std::size_t start = offsetForIndex(utf8, utf16Range.location, false);
  if (utf16Range.length == 0) return {start, 0};  // an insertion point stays empty
  const std::size_t end = std::max(start, offsetForIndex(utf8, saturatingEnd(utf16Range), true));
  return {start, end - start};
}

TextRange utf16RangeForUtf8Range(std::string_view utf8, TextRange utf8Range) {
  const std::size_t start = indexForOffset(utf8, utf8Range.location, false);
  if (utf8Range.length == 0) return {start, 0};
  const std::size_t end = std::max(start, indexForOffset(utf8, saturatingEnd(utf8Range), true));
  return {start, end - start};
}

std::string utf16Substring(std::string_view utf8, std::size_t location, std::size_t length) {
  const TextRange r = utf8RangeForUtf16Range(utf8, {location, length});
  return std::string(utf8.substr(r.location, r.length));
}

std::string utf16Replace(std::string_view utf8, std::size_t location, std::size_t length,
                         std::string_view replacement) {
  const TextRange r = utf8RangeForUtf16Range(utf8, {location, length});
  std::string out;
  out.reserve(utf8.size() - r.length + replacement.size());
  out.append(utf8.substr(0, r.location));
  out.append(replacement);
  out.append(utf8.substr(r.end()));
  return out;
}

}  // namespace foundation
