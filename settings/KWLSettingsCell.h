#pragma once
// A navigation row of the settings: the title at the left, a grey detail text at the
// right, an arrow, the divider, and a red dot that replaces the detail on the agent row of
// a user whose agent's invitation waits for an answer. The white box (containerView) is
// what the settings screen colours while the row is highlighted. Main queue only.
#include <memory>

#include "platform/ui/TableViewCell.h"

class KWLSettingsModel;
namespace ui {
class ImageView;
class Label;
class TableView;
}

class KWLSettingsCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KWLSettingsCell";
  KWLSettingsCell();
  static std::shared_ptr<KWLSettingsCell> cellWithTableView(ui::TableView& table);

  void setModel(std::shared_ptr<KWLSettingsModel> model);
  const std::shared_ptr<KWLSettingsModel>& model() const { return model_; }
  void prepareForReuse() override;

  ui::View& containerView() { return *containerView_; }
  ui::Label& titleLabel() { return *titleLabel_; }
  ui::Label& detailLabel() { return *detailLabel_; }
  ui::ImageView& accessory() { return *accessory_; }
  ui::View& lineView() { return *lineView_; }
  ui::View& circleView() { return *circleView_; }

 private:
  std::shared_ptr<ui::View> containerView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Label> detailLabel_;
  std::shared_ptr<ui::ImageView> accessory_;
  std::shared_ptr<ui::View> lineView_;
  std::shared_ptr<ui::View> circleView_;
  std::shared_ptr<KWLSettingsModel> model_;
};
