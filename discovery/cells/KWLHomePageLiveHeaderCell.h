#pragma once
// The row above the following feed's broadcasts: one title ("在直播", set by the screen each
// time it shows the row). Not selectable. Main queue only.
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
}

class KWLHomePageLiveHeaderCell : public ui::TableViewCell {
 public:
  explicit KWLHomePageLiveHeaderCell(std::string reuseIdentifier);
  ui::Label& titleLabel() { return *title_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Label> title_;
};
