#pragma once
// UTF-16 lengths and indexes over UTF-8 text, counted as the phone platform counts
// text: a BMP character (ASCII, CJK) is one unit, a character outside the BMP (most
// emoji) is two. Text-field edits arrive as UTF-16 ranges; these helpers map them onto
// UTF-8 bytes. Any thread.
//
// Invalid UTF-8 never crashes: each maximal ill-formed subsequence counts as one
// unit (as if it were U+FFFD) and is kept byte for byte by substring and replace.
// Indexes are clamped to the text and never split a code point: a start that falls
// inside a surrogate pair moves back to the pair's start, an end moves forward to its end;
// an empty range (an insertion point) stays empty.
#include <cstddef>
#include <string>
#include <string_view>

namespace foundation {

struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  std::size_t end() const { return location + length; }
  bool operator==(const TextRange&) const = default;
};

// Number of UTF-16 code units of the text.
std::size_t utf16Length(std::string_view utf8);

// Byte offset where the code point holding UTF-16 unit `index` starts; text.size() at or past the end.
std::size_t utf8OffsetForUtf16Index(std::string_view utf8, std::size_t index);
// UTF-16 index of the code point holding byte `offset`; utf16Length at or past the end.
std::size_t utf16IndexForUtf8Offset(std::string_view utf8, std::size_t offset);

// Byte range covering the UTF-16 range, widened to whole code points and clamped to the text.
TextRange utf8RangeForUtf16Range(std::string_view utf8, TextRange utf16Range);
// UTF-16 range covering the byte range, widened to whole code points and clamped to the text.
TextRange utf16RangeForUtf8Range(std::string_view utf8, TextRange utf8Range);

// The text of the UTF-16 range (clamped, whole code points).
std::string utf16Substring(std::string_view utf8, std::size_t location, std::size_t length);
// The text with the UTF-16 range (clamped, whole code points) replaced by `replacement`.
std::string utf16Replace(std::string_view utf8, std::size_t location, std::size_t length,
                         std::string_view replacement);

}  // namespace foundation
