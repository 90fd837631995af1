#pragma once
// The square cell of the recent feed's grid: the broadcast's cover with its place over the
// top-left corner; it pops in once per row after its cover loaded (or failed). Main thread
// only.
#include <memory>
#include <string>

#include "platform/ui/CollectionViewCell.h"

class KWLLiveRecentCellViewModel;
class KWLPaddingLabel;
namespace ui {
class ImageView;
}

class KWLLiveRecentCell : public ui::CollectionViewCell {
 public:
  explicit KWLLiveRecentCell(std::string reuseIdentifier = "liveRecentCellID");

  void setViewModel(std::shared_ptr<KWLLiveRecentCellViewModel> viewModel);
  const std::shared_ptr<KWLLiveRecentCellViewModel>& viewModel() const { return viewModel_; }
  void startAppearAnimationIfNeeded();

  ui::ImageView& coverImageView() { return *coverImageView_; }
  KWLPaddingLabel& locationLabel() { return *locationLabel_; }

  void setHighlighted(bool highlighted) override;
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<KWLLiveRecentCellViewModel> viewModel_;
  std::shared_ptr<ui::ImageView> coverImageView_;
  std::shared_ptr<ui::View> coverMask_;
  std::shared_ptr<KWLPaddingLabel> locationLabel_;
};
