/*
 * Picks the name server entries out of resolver configuration text, from a string or from a file
 * read whole.
 */
#include "platform/net/ResolverConfiguration.h"

#include "platform/foundation/FileSystem.h"
#include "platform/net/TextLines.h"

namespace net {

std::vector<std::string> nameServerEntries(std::string_view configuration) {
  std::vector<std::string> entries;
  forEachLine(configuration, [&](std::string_view line) {
    const auto words = splitWords(line);
    if (words.size() >= 2 && words[0] == "nameserver") entries.emplace_back(words[1]);
  });
  return entries;
}

std::optional<std::vector<std::string>> readNameServerEntries(const std::string& path) {
  auto text = foundation::readFile(path);
  // An unreadable file gives no value, while a readable one without entries gives an empty list.
  if (!text) return std::nullopt;
  return nameServerEntries(*text);
}

}  // namespace net
