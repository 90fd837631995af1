#pragma once
// The calling-code picker: the countries of the app language with their calling codes, in
// sections by initial letter with a side index. The list is sorted once per picker on a
// serial queue of its own and handed to the table on the main queue; until then the table
// has no rows. A tap sends the row's record {"country", "code"} to the delegate and pops
// the picker. Main queue only (the sorting aside).
#include <memory>
#include <string>
#include <vector>

#include "app/ui/KWLBaseTableViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"

namespace foundation {
class SerialQueue;
}

class KWLSelectCodeDelegate {
 public:
  virtual ~KWLSelectCodeDelegate() = default;
  virtual void didSelectRowWithCountryCode(const foundation::Value& record) = 0;
};

class KWLCountryCodeViewController : public KWLBaseTableViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 40;
  static constexpr double kSectionHeaderHeight = 30;

  KWLCountryCodeViewController();
  ~KWLCountryCodeViewController() override;

  void setSelectCodeDelegate(std::weak_ptr<KWLSelectCodeDelegate> d) { selectCodeDelegate_ = std::move(d); }
  // The flat list of records at first; once sorted, the sections (arrays of records).
  const foundation::Value& countryCodeArray() const { return *countryCodeArray_; }
  const std::vector<std::string>& indexGroups() const { return indexGroups_; }
  std::shared_ptr<ui::View> defaultBackgroundView();

  void viewDidLoad() override;

  long numberOfSections(ui::TableView&) override;
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<std::string> titleForHeader(ui::TableView&, long section) override;
  std::vector<std::string> sectionIndexTitles(ui::TableView&) override;
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;

 private:
  const foundation::Value* record(ui::IndexPath path) const;

  std::weak_ptr<KWLSelectCodeDelegate> selectCodeDelegate_;
  std::unique_ptr<foundation::Value> countryCodeArray_;
  std::vector<std::string> indexGroups_;
  std::shared_ptr<ui::View> defaultBackgroundView_;
  std::unique_ptr<foundation::SerialQueue> queue_;
};
