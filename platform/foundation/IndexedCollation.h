#pragma once
// An alphabetical index for lists of names, as a phone's contacts list shows it: sections
// "A" to "Z" and "#", a name's section from the first letter of its Latin form (accents
// dropped, Chinese read as pinyin, so 王 goes under "W"), sorting by the root collation,
// and a prefix match that ignores case and accents. Backed by ICU. Any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

class IndexedCollation {
 public:
  // "A" ... "Z", "#".
  static const std::vector<std::string>& sectionTitles();
  // The section of a name (the last one, "#", for names that start with no letter).
  static std::size_t sectionForString(std::string_view name);
  // Negative, zero or positive as `a` sorts before, with or after `b`.
  static int compare(std::string_view a, std::string_view b);
  // Whether the first characters of `name`, as many as `prefix` has, equal `prefix` when case
  // and accents are ignored. An empty prefix matches nothing; a longer prefix than the name
  // never matches.
  static bool hasPrefix(std::string_view name, std::string_view prefix);
};

}  // namespace foundation
