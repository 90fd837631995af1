#pragma once
// A row of the software information screen: the title, an arrow and the line under it.
// Main queue only.
#include <memory>

#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
}

class KWLSoftwareInfoTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "softwareInfo";
  KWLSoftwareInfoTableViewCell();

  // Row 0 "关于我们", 1 "帮助中心", 2 "用户协议" (without the line).
  void setupSoftwareInfoCellWith(ui::IndexPath path);
  void prepareForReuse() override;
  void setHighlighted(bool highlighted, bool animated = false) override;

  ui::Label& titleLabel() { return *titleLabel_; }
  ui::View& lineView() { return *lineView_; }

 private:
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::ImageView> accessory_;
  std::shared_ptr<ui::View> lineView_;
};
