#pragma once
// Batch changes to a sectioned list (tables and collections): inserted, deleted, reloaded
// and moved rows and sections. Deletions, reloads and move sources use the old index paths;
// insertions and move destinations the new ones. resolve() checks the batch against the
// row counts before and after and maps every old row to its new place. Value type; any thread.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"

namespace ui {

class ListUpdate {
 public:
  void insertSections(const std::vector<long>& sections);
  void deleteSections(const std::vector<long>& sections);
  void reloadSections(const std::vector<long>& sections);
  void moveSection(long from, long to);
  void insertRows(const std::vector<IndexPath>& paths);
  void deleteRows(const std::vector<IndexPath>& paths);
  void reloadRows(const std::vector<IndexPath>& paths);
  void moveRow(IndexPath from, IndexPath to);
  bool empty() const;

  struct Mapping {
    // Old path -> new path for rows that stay (moved rows included, reloaded ones excluded).
    std::map<IndexPath, IndexPath> rows;
    // Old section -> new section for sections that stay.
    std::map<long, long> sections;

    // Moves elements keyed by row to their new rows; `gone(element, oldPath)` gets those without one.
    template <class T, class Gone>
    std::map<IndexPath, T> carry(std::map<IndexPath, T>& elements, Gone&& gone) const {
      std::map<IndexPath, T> kept;
      for (auto& [p, element] : elements) {
        auto it = rows.find(p);
        if (it == rows.end()) gone(element, p);
        else kept[it->second] = element;
      }
      return kept;
    }
    // The new rows of those paths that stay, in the same order.
    std::vector<IndexPath> carry(const std::vector<IndexPath>& paths) const {
      std::vector<IndexPath> out;
      for (const auto& p : paths) {
        if (auto it = rows.find(p); it != rows.end()) out.push_back(it->second);
      }
      return out;
    }
  };
  // Null with `error` set when the batch does not add up to the new counts.
  std::optional<Mapping> resolve(const std::vector<long>& oldCounts, const std::vector<long>& newCounts,
                                 std::string* error) const;

 private:
  std::set<long> insertedSections_, deletedSections_, reloadedSections_;
  std::map<long, long> movedSections_;  // old -> new
  std::set<IndexPath> insertedRows_, deletedRows_, reloadedRows_;
  std::map<IndexPath, IndexPath> movedRows_;  // old -> new
};

}  // namespace ui
