#pragma once
// One row of an agent's team: the medal or place of a current member, the avatar (greyed
// for a former member and placed further left), the name, the station number, the Tai
// notes earned within the relation and at most two lines of bio. The row measures its own
// height from its texts (15 + name + 3 + station number + 5 + earning + 4 + bio + 12, an
// empty line counting 0) and caches it in the view model, so each model is measured once.
// Main queue only.
#include <memory>

#include "platform/ui/TableViewCell.h"

class KWLAgentCellViewModel;
namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KWLAgentCell : public ui::TableViewCell {
 public:
  KWLAgentCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

  const std::shared_ptr<KWLAgentCellViewModel>& viewModel() const { return viewModel_; }
  // A model fills the row; nullptr keeps what it shows.
  void setViewModel(std::shared_ptr<KWLAgentCellViewModel> viewModel);
  // The row height for a model, measured once by one shared off-screen row.
  static double cellHeightWithViewModel(const std::shared_ptr<KWLAgentCellViewModel>& viewModel);

  ui::Button& rankingButton() { return *rankingButton_; }
  ui::ImageView& avatarImageView() { return *avatarImageView_; }
  ui::View& coverView() { return *coverView_; }
  ui::Label& usernameLabel() { return *usernameLabel_; }
  ui::Label& slugLabel() { return *slugLabel_; }
  ui::Label& earningLabel() { return *earningLabel_; }
  ui::Label& bioLabel() { return *bioLabel_; }
  ui::View& lineView() { return *lineView_; }

  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  // Lays the labels out for the row's width and returns the height they need.
  double layoutContent(double width);

  std::shared_ptr<KWLAgentCellViewModel> viewModel_;
  std::shared_ptr<ui::Button> rankingButton_;
  std::shared_ptr<ui::ImageView> avatarImageView_;
  std::shared_ptr<ui::View> coverView_;
  std::shared_ptr<ui::Label> usernameLabel_, slugLabel_, earningLabel_, bioLabel_;
  std::shared_ptr<ui::View> lineView_;
  double avatarLeft_ = 44;
};
