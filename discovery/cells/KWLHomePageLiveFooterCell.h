#pragma once
// The row below the following feed's broadcasts: the button "去排行榜发现更多用户 »" that
// leads to the rank boards. Before reuse the button drops every action, so the screen's
// fresh action is the only one and a tap acts once. Main queue only.
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Button;
}

class KWLHomePageLiveFooterCell : public ui::TableViewCell {
 public:
  explicit KWLHomePageLiveFooterCell(std::string reuseIdentifier);
  ui::Button& rankButton() { return *rankButton_; }
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  void setTitle();
  std::shared_ptr<ui::Button> rankButton_;
};
