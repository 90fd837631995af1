#pragma once
// What the rows of the property records share: the kind ("way") on the left, an optional
// second text after it, the date below, the amount on the right and a divider at the top
// (hidden on the first row; shown again on reuse). Rows are made by their class's
// cellForTableView, reused under the class name. Main queue only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
class TableView;
}  // namespace ui

class KWLPRRecordCell : public ui::TableViewCell {
 public:
  explicit KWLPRRecordCell(std::string reuseIdentifier);

  ui::View& lineView() { return *lineView_; }
  void prepareForReuse() override;
  void layoutSubviews() override;

  // The server's date text as "yyyy-MM-dd HH:mm:ss" in local time; empty when it does not parse.
  static std::string dateText(const std::optional<std::string>& serverDate);

 protected:
  // A recycled row of that class, else a new one.
  template <class Cell>
  static std::shared_ptr<Cell> dequeue(ui::TableView& table, const std::string& identifier);

  std::shared_ptr<ui::Label> wayLabel_, secondLabel_, dateLabel_, numLabel_;
  std::shared_ptr<ui::View> lineView_;
};
