#pragma once
// A row or item in a section of a table or collection view. Value type; any thread.
#include <cstddef>
#include <functional>

namespace ui {

struct IndexPath {
  long section = 0;
  long row = 0;  // `item` in collection views
  long item() const { return row; }
  static IndexPath forRow(long row, long section) { return {section, row}; }
  static IndexPath forItem(long item, long section) { return {section, item}; }
  bool operator==(const IndexPath&) const = default;
  auto operator<=>(const IndexPath&) const = default;
};

}  // namespace ui
