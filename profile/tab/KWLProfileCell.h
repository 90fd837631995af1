#pragma once
// A row of the own profile tab: the title at the left; at the right the value, an arrow
// (hidden for rows that open nothing, the value then ends 6 from the edge instead of 20),
// and left of the value either a red point with the progress text left of it, or up to
// three overlapping sponsor avatars growing leftwards with a medal at the leftmost one (the
// top sponsor sits leftmost). The separator is the tab's to hide. Main queue only.
#include <memory>

#include "platform/ui/TableViewCell.h"

class KWLProfileModel;
class KWLRankSlider;
namespace ui {
class ImageView;
class Button;
class Label;
class TableView;
}

class KWLProfileCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "ProfileCell";
  KWLProfileCell();
  static std::shared_ptr<KWLProfileCell> cellWithTableView(ui::TableView& table);

  void setModel(std::shared_ptr<KWLProfileModel> model);
  const std::shared_ptr<KWLProfileModel>& model() const { return model_; }
  void prepareForReuse() override;
  void layoutSubviews() override;

  ui::Label& titleLabel() { return *titleLabel_; }
  ui::Label& numberLabel() { return *numberLabel_; }
  ui::Label& stepLabel() { return *stepLabel_; }
  ui::View& redPointView() { return *redPointView_; }
  ui::ImageView& accessory() { return *accessory_; }
  ui::View& lineView() { return *lineView_; }
  ui::ImageView& medalImageView() { return *medalImageView_; }
  // Containers from the right: first (rightmost), second, third (leftmost).
  ui::View& avatarContainer(int index) { return *containers_[index]; }
  ui::ImageView& avatar(int index) { return *avatars_[index]; }
  // Slots for a level slider and a rank button; the row builds neither (null).
  const std::shared_ptr<KWLRankSlider>& slider() const { return slider_; }
  const std::shared_ptr<ui::Button>& rankButton() const { return rankButton_; }

 private:
  std::shared_ptr<ui::Label> titleLabel_, numberLabel_, stepLabel_;
  std::shared_ptr<ui::View> redPointView_, lineView_;
  std::shared_ptr<ui::ImageView> accessory_, medalImageView_;
  std::shared_ptr<ui::View> containers_[3];
  std::shared_ptr<ui::ImageView> avatars_[3];
  std::shared_ptr<KWLRankSlider> slider_;
  std::shared_ptr<ui::Button> rankButton_;
  std::shared_ptr<KWLProfileModel> model_;
};
