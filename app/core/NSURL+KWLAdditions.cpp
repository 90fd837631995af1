/*
 * Cuts the query out of a URL by plain text splitting and builds store links from an identifier.
 * Lookup by key parses the whole query again on each call.
 */
#include "app/core/NSURL+KWLAdditions.h"

#include "app/core/KWLAppKey.h"

namespace {
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      // The last piece is added even when empty, so the result has at least one element and
      // front() and back() are valid on it.
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}
}  // namespace

std::optional<std::vector<KWLQueryItem>> kwl_parseQueryItems(std::string_view url) {
  std::size_t hash = url.find('#');
  // Without a "#", hash is npos and substr takes the whole URL.
  std::string_view beforeFragment = url.substr(0, hash);
  std::size_t question = beforeFragment.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::vector<KWLQueryItem> items;
  // A URL ending in "?" still yields one item, with an empty key and value.
  for (std::string_view piece : split(beforeFragment.substr(question + 1), '&')) {
    auto parts = split(piece, '=');
    items.push_back({std::string(parts.front()), std::string(parts.back())});
  }
  return items;
}

std::string kwl_queryValueForKey(std::string_view url, std::string_view key) {
  if (auto items = kwl_parseQueryItems(url)) {
    for (const auto& item : *items) {
      if (item.key == key) return item.value;
    }
  }
  return {};
}

std::optional<std::string> kwl_brimcastItunesURL() {
  auto id = KWLAppKey::itunesID();
  if (!id) return std::nullopt;
  return kwl_itunesURLForItunesID(*id);
}

std::string kwl_itunesURLForItunesID(std::string_view itunesID) {
  return "itms-apps://itunes.apple.com/app/id" + std::string(itunesID);
}
