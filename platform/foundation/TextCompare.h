#pragma once
// Case-insensitive text comparison by Unicode full case folding (ICU), so "STRASSE"
// and "straße" match; scripts without case (Chinese) compare as they are. Any thread.
#include <compare>
#include <string>
#include <string_view>

namespace foundation {

// Whether `needle` occurs in `haystack` ignoring case. An empty needle is never found.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);

// Orders two texts ignoring case (by code point after folding, not by locale collation).
std::weak_ordering caseInsensitiveCompare(std::string_view a, std::string_view b);

// The full case folding of the text, in UTF-8 (invalid bytes become U+FFFD).
std::string caseFold(std::string_view text);

}  // namespace foundation
