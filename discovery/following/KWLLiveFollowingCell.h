#pragma once
// The card of one followed user's live broadcast in the lives-and-photos grid: the cover
// (darkened while highlighted) with the feed-type tag in its top corner. The card pops in
// once its cover has loaded, once per row model. Main queue only.
#include <memory>

#include "platform/ui/CollectionViewCell.h"

class KWLLiveFollowingCellViewModel;
class KWLPaddingLabel;
namespace ui {
class ImageView;
}

class KWLLiveFollowingCell : public ui::CollectionViewCell {
 public:
  static constexpr const char* kIdentifier = "KWLLiveFollowingCell";
  explicit KWLLiveFollowingCell(std::string reuseIdentifier = kIdentifier);

  const std::shared_ptr<KWLLiveFollowingCellViewModel>& viewModel() const { return viewModel_; }
  void setViewModel(std::shared_ptr<KWLLiveFollowingCellViewModel> viewModel);
  // Scales the card from half size to full in 0.25 s, unless its model's animation ran.
  void startAppearAnimationIfNeeded();
  void hideLiveTypeView(bool hidden);

  ui::ImageView& coverImageView() { return *coverImageView_; }
  ui::View& coverMask() { return *coverMask_; }
  KWLPaddingLabel& liveTypeLabel() { return *liveTypeLabel_; }

  void setHighlighted(bool highlighted) override;
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> coverImageView_;
  std::shared_ptr<ui::View> coverMask_;
  std::shared_ptr<KWLPaddingLabel> liveTypeLabel_;
  std::shared_ptr<KWLLiveFollowingCellViewModel> viewModel_;
};
