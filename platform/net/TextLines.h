#pragma once
// Line and word splitting for the system's text tables (/proc files, resolv.conf).
// Pure functions; any thread.
#include <string_view>
#include <vector>

namespace net {

// Calls `f` with each line of `text`, without its '\n'; a last line without one counts.
template <class F>
void forEachLine(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    f(text.substr(start, end - start));
    start = end + 1;
  }
}

// The words of one line, split at spaces, tabs, carriage returns, vertical tabs and form feeds.
std::vector<std::string_view> splitWords(std::string_view line);

}  // namespace net
