#pragma once
// A linked-account row of the account screens: the network's round icon, the account's
// title and the bind button. Main queue only.
#include <memory>

#include "platform/ui/TableViewCell.h"

class KWLAccAuthenRightButton;
namespace ui {
class ImageView;
class Label;
class TableView;
}

class KWLAccBindOptCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KWLAccBindOptCell";
  KWLAccBindOptCell();
  // A reused cell of the table, or a new one whose button is not selected.
  static std::shared_ptr<KWLAccBindOptCell> cellWithTableView(ui::TableView& table);

  ui::ImageView& iconImageView() { return *iconImageView_; }
  ui::Label& titleLabel() { return *titleLabel_; }
  KWLAccAuthenRightButton& bindButton() { return *bindButton_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> iconImageView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<KWLAccAuthenRightButton> bindButton_;
};
