#pragma once
// Appending a further page of a paged list to the entries shown, each entry once. A list whose
// order moves between pages (a hot feed by score, a board by amount) may send an entry again
// on a later page; the page's copy is left out so the list never shows one entry twice.
// Entries without an identifier (headers, footers, a page's own cells) are always appended.
// Any thread; the caller owns both lists.
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace foundation {

// Appends to `shown` the entries of `page` whose `identifierOf` (a std::optional<std::int64_t>)
// is not already among `shown` or earlier in `page`; returns how many were appended.
template <class T, class IdentifierOf>
std::size_t appendUnique(std::vector<T>& shown, const std::vector<T>& page, IdentifierOf identifierOf) {
  std::unordered_set<std::int64_t> seen;
  seen.reserve(shown.size() + page.size());
  for (const auto& entry : shown) {
    if (const std::optional<std::int64_t> id = identifierOf(entry)) seen.insert(*id);
  }
  const std::size_t before = shown.size();
  for (const auto& entry : page) {
    const std::optional<std::int64_t> id = identifierOf(entry);
    if (!id || seen.insert(*id).second) shown.push_back(entry);
  }
  return shown.size() - before;
}

}  // namespace foundation
