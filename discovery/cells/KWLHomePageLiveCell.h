#pragma once
// Plain rows of one live broadcast for the following feed: KWLHomePageLiveCell (the cover
// on the left, beside the name, information line, time, title and viewer count) and
// KWLHomePageLiveShareCell (a broadcast a followed user shared: the name line across the
// top, the cover beside the title below it, no selection highlight). The feed registers
// both; cellHeightWithViewModel measures a view model once and keeps the height in it.
// Main queue only.
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

class KWLHomePageLiveCellViewModel;

namespace ui {
class ImageView;
class Label;
class View;
}  // namespace ui

class KWLHomePageLiveCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "KWLHomePageLiveCell";
  explicit KWLHomePageLiveCell(std::string reuseIdentifier = kIdentifier);

  const std::shared_ptr<KWLHomePageLiveCellViewModel>& viewModel() const { return viewModel_; }
  void setViewModel(std::shared_ptr<KWLHomePageLiveCellViewModel> viewModel);
  // The row height for `viewModel`, measured on first use and kept in its cellHeight.
  static double cellHeightWithViewModel(KWLHomePageLiveCellViewModel& viewModel);

  ui::ImageView& coverImageView() { return *coverImageView_; }
  ui::Label& usernameLabl() { return *usernameLabl_; }
  ui::Label& typeInfoLabel() { return *typeInfoLabel_; }
  ui::Label& timeLabel() { return *timeLabel_; }
  ui::Label& detailLabel() { return *detailLabel_; }
  ui::ImageView& peopleImageView() { return *peopleImageView_; }
  ui::Label& peopleLabel() { return *peopleLabel_; }

  void layoutSubviews() override;

 protected:
  enum class Style { unknown = 0, live, share };
  KWLHomePageLiveCell(std::string reuseIdentifier, Style style);
  // The height the row needs for its content at the screen's width.
  double fittingHeight() const;

 private:
  void layoutLive();
  void layoutShare();

  Style style_;
  std::shared_ptr<KWLHomePageLiveCellViewModel> viewModel_;
  std::shared_ptr<ui::ImageView> coverImageView_, peopleImageView_;
  std::shared_ptr<ui::Label> usernameLabl_, typeInfoLabel_, timeLabel_, detailLabel_, peopleLabel_;
  std::shared_ptr<ui::View> separator_;
};

class KWLHomePageLiveShareCell : public KWLHomePageLiveCell {
 public:
  static constexpr const char* kIdentifier = "KWLHomePageLiveShareCell";
  explicit KWLHomePageLiveShareCell(std::string reuseIdentifier = kIdentifier);
  static double cellHeightWithViewModel(KWLHomePageLiveCellViewModel& viewModel);
};
