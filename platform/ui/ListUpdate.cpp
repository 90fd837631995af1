#include "platform/ui/ListUpdate.h"

#include <algorithm>
#include <variant>

namespace ui {

void ListUpdate::insertSections(const std::vector<long>& s) { insertedSections_.insert(s.begin(), s.end()); }
void ListUpdate::deleteSections(const std::vector<long>& s) { deletedSections_.insert(s.begin(), s.end()); }
void ListUpdate::reloadSections(const std::vector<long>& s) { reloadedSections_.insert(s.begin(), s.end()); }
void ListUpdate::moveSection(long from, long to) { movedSections_[from] = to; }
void ListUpdate::insertRows(const std::vector<IndexPath>& p) { insertedRows_.insert(p.begin(), p.end()); }
void ListUpdate::deleteRows(const std::vector<IndexPath>& p) { deletedRows_.insert(p.begin(), p.end()); }
void ListUpdate::reloadRows(const std::vector<IndexPath>& p) { reloadedRows_.insert(p.begin(), p.end()); }
void ListUpdate::moveRow(IndexPath from, IndexPath to) { movedRows_[from] = to; }

bool ListUpdate::empty() const {
  return insertedSections_.empty() && deletedSections_.empty() && reloadedSections_.empty() &&
         movedSections_.empty() && insertedRows_.empty() && deletedRows_.empty() && reloadedRows_.empty() &&
         movedRows_.empty();
}

namespace {
// One row of the new list: where it came from (an old path) or nothing (new).
using Origin = std::optional<IndexPath>;
struct SectionSlot {
  std::optional<long> oldSection;
  std::vector<Origin> rows;
};
}  // namespace

std::optional<ListUpdate::Mapping> ListUpdate::resolve(const std::vector<long>& oldCounts,
                                                       const std::vector<long>& newCounts,
                                                       std::string* error) const {
  auto fail = [&](std::string why) -> std::optional<Mapping> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  const long oldN = long(oldCounts.size());
  for (long s : deletedSections_)
    if (s < 0 || s >= oldN) return fail("deleted section " + std::to_string(s) + " does not exist");
  for (long s : reloadedSections_)
    if (s < 0 || s >= oldN) return fail("reloaded section " + std::to_string(s) + " does not exist");
  for (const auto& [from, to] : movedSections_)
    if (from < 0 || from >= oldN || deletedSections_.count(from)) return fail("moved section " + std::to_string(from) + " is invalid");
  auto validOld = [&](const IndexPath& p) {
    return p.section >= 0 && p.section < oldN && p.row >= 0 && p.row < oldCounts[std::size_t(p.section)];
  };
  for (const auto& p : deletedRows_)
    if (!validOld(p)) return fail("deleted row " + std::to_string(p.section) + "." + std::to_string(p.row) + " does not exist");
  for (const auto& p : reloadedRows_)
    if (!validOld(p)) return fail("reloaded row " + std::to_string(p.section) + "." + std::to_string(p.row) + " does not exist");
  for (const auto& [from, to] : movedRows_) {
    if (!validOld(from)) return fail("moved row " + std::to_string(from.section) + "." + std::to_string(from.row) + " does not exist");
    if (deletedRows_.count(from)) return fail("a row is both moved and deleted");
  }

  // Sections: the old ones that stay, in order, then insertions and move targets by index.
  std::vector<SectionSlot> slots;
  for (long s = 0; s < oldN; ++s) {
    if (deletedSections_.count(s) || movedSections_.count(s)) continue;
    SectionSlot slot;
    slot.oldSection = s;
    slots.push_back(slot);
  }
  std::map<long, SectionSlot> placed;
  for (long s : insertedSections_) placed[s] = SectionSlot{};
  for (const auto& [from, to] : movedSections_) {
    if (placed.count(to)) return fail("two sections go to index " + std::to_string(to));
    placed[to] = SectionSlot{from, {}};
  }
  for (auto& [index, slot] : placed) {
    if (index < 0 || index > long(slots.size())) return fail("section index " + std::to_string(index) + " is out of range");
    slots.insert(slots.begin() + index, slot);
  }
  if (slots.size() != newCounts.size()) {
    return fail("the data source has " + std::to_string(newCounts.size()) + " sections, the update makes " +
                std::to_string(slots.size()));
  }

  Mapping m;
  for (std::size_t ns = 0; ns < slots.size(); ++ns) {
    if (slots[ns].oldSection) m.sections[*slots[ns].oldSection] = long(ns);
  }
  // Rows of kept sections, minus deletions and move sources.
  for (std::size_t ns = 0; ns < slots.size(); ++ns) {
    auto& slot = slots[ns];
    if (!slot.oldSection) {
      // An inserted section arrives whole.
      slot.rows.assign(std::size_t(newCounts[ns]), std::nullopt);
      continue;
    }
    const long os = *slot.oldSection;
    const bool sectionReloaded = reloadedSections_.count(os) > 0;
    for (long r = 0; r < oldCounts[std::size_t(os)]; ++r) {
      const IndexPath p{os, r};
      if (deletedRows_.count(p) || movedRows_.count(p)) continue;
      if (sectionReloaded) continue;
      slot.rows.push_back(p);
    }
    if (sectionReloaded) slot.rows.assign(std::size_t(newCounts[ns]), std::nullopt);
  }
  // Insertions and move destinations, by ascending new index.
  std::map<IndexPath, Origin> arrivals;
  for (const auto& p : insertedRows_) arrivals[p] = std::nullopt;
  for (const auto& [from, to] : movedRows_) {
    if (arrivals.count(to)) return fail("two rows go to " + std::to_string(to.section) + "." + std::to_string(to.row));
    arrivals[to] = from;
  }
  for (const auto& [to, origin] : arrivals) {
    if (to.section < 0 || to.section >= long(slots.size())) return fail("inserted row is in a missing section");
    if (!slots[std::size_t(to.section)].oldSection) {
      if (origin) return fail("a row moves into an inserted section");
      continue;  // already counted with its section
    }
    auto& rows = slots[std::size_t(to.section)].rows;
    if (to.row < 0 || to.row > long(rows.size())) {
      return fail("row " + std::to_string(to.section) + "." + std::to_string(to.row) + " is out of range");
    }
    rows.insert(rows.begin() + to.row, origin);
  }
  for (std::size_t ns = 0; ns < slots.size(); ++ns) {
    if (long(slots[ns].rows.size()) != newCounts[ns]) {
      return fail("section " + std::to_string(ns) + " has " + std::to_string(newCounts[ns]) +
                  " rows in the data source, the update makes " + std::to_string(slots[ns].rows.size()));
    }
    for (std::size_t r = 0; r < slots[ns].rows.size(); ++r) {
      const Origin& o = slots[ns].rows[r];
      if (o && !reloadedRows_.count(*o)) m.rows[*o] = IndexPath{long(ns), long(r)};
    }
  }
  return m;
}

}  // namespace ui
