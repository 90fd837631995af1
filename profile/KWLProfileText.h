#pragma once
// Whether a user's bio says anything: present and holding a character other than white
// space and line breaks (Unicode spaces, "\n", "\r", "\v", "\f", U+0085, U+2028, U+2029).
// Any thread.
#include <optional>
#include <string>
#include <string_view>

#include "app/core/NSString+KWLAddition.h"

inline bool kwl_isBlankText(std::string_view text) {
  std::string rest;
  rest.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') continue;
    if (text.compare(i, 2, "\xC2\x85") == 0) {
      ++i;
      continue;
    }
    if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      i += 2;
      continue;
    }
    rest.push_back(c);
  }
  return kwl_trim(rest).empty();
}

inline bool kwl_hasBio(const std::optional<std::string>& bio) { return bio && !kwl_isBlankText(*bio); }
