#pragma once
// The cash-out page's row: a title on the left and the amount the slider buys on the
// right. The page sets the title itself and adds the disclosure indicator. Main queue only.
#include <memory>
#include <optional>

#include "platform/ui/TableViewCell.h"
#include "wallet/KWLDefaultCellModel.h"

namespace ui {
class Label;
class TableView;
}  // namespace ui

class KWLTaiNoteCashoutCell : public ui::TableViewCell {
 public:
  explicit KWLTaiNoteCashoutCell(std::string reuseIdentifier);
  static std::shared_ptr<KWLTaiNoteCashoutCell> cellForTableView(ui::TableView& table);

  ui::Label& titleL() { return *titleL_; }
  ui::Label& subTitleL() { return *subTitleL_; }
  const std::optional<KWLDefaultCellModel>& model() const { return model_; }
  void setModel(KWLDefaultCellModel model);
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Label> titleL_, subTitleL_;
  std::optional<KWLDefaultCellModel> model_;
};
