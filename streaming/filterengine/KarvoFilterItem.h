/*
 * Holds one menu entry as plain values, stored as given without any check.
 */
#pragma once
// One entry of a filter menu: the filter's id, its kind and its title. Any thread.
#include <cstdint>
#include <memory>
#include <string>

class KarvoFilterItem {
 public:
  KarvoFilterItem(std::int64_t filterID, std::int64_t filterType, std::string filterTitle)
      : filterID_(filterID), filterType_(filterType), filterTitle_(std::move(filterTitle)) {}
  // The item is shared, not copied, among holders of the pointer, so a setter called through one
  // shows for all of them.
  static std::shared_ptr<KarvoFilterItem> item(std::int64_t filterID, std::int64_t filterType, std::string filterTitle) {
    return std::make_shared<KarvoFilterItem>(filterID, filterType, std::move(filterTitle));
  }

  std::int64_t filterID() const { return filterID_; }
  void setFilterID(std::int64_t v) { filterID_ = v; }
  std::int64_t filterType() const { return filterType_; }
  void setFilterType(std::int64_t v) { filterType_ = v; }
  // The reference leads into the item: setFilterTitle changes the text behind it, and it must not
  // outlive the item.
  const std::string& filterTitle() const { return filterTitle_; }
  void setFilterTitle(std::string v) { filterTitle_ = std::move(v); }

 private:
  std::int64_t filterID_;
  std::int64_t filterType_;
  std::string filterTitle_;
};
