/*
 * Splits a line into words that are views into the caller's text, which must outlive them.
 */
#include "platform/net/TextLines.h"

namespace net {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    // Trailing blanks leave start at the line's end, and no empty word is recorded.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace net
