#pragma once
// A verification row of the account screens: the verification's title on the left and
// its state on the right in the state's colour. The cell's tag carries the row's tag.
// Main queue only.
#include <memory>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
class TableView;
}

class KWLAccAuthenOptCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KWLAccAuthenOptCell";
  KWLAccAuthenOptCell();
  // A reused cell of the table, or a new one.
  static std::shared_ptr<KWLAccAuthenOptCell> cellWithTableView(ui::TableView& table);

  ui::Label& titleLabel() { return *titleLabel_; }
  ui::Label& subTitleLabel() { return *subTitleLabel_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Label> titleLabel_, subTitleLabel_;
};
