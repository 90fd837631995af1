#pragma once
// One viewer in a room detail strip: a round avatar (35 points, white ring) with a button
// over it that reports the tap. Main queue only.
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"

class KWLBDViewerCVCell : public ui::CollectionViewCell {
 public:
  static constexpr const char* kIdentifier = "KWLBDViewerCVCell";

  explicit KWLBDViewerCVCell(std::string reuseIdentifier);
  static std::shared_ptr<KWLBDViewerCVCell> broadcastViewerCVCellWithCollectionView(ui::CollectionView& view,
                                                                                    ui::IndexPath path);

  ui::ImageView& avatarImageView() { return *avatarImageView_; }
  ui::Button& touchedBtn() { return *touchedBtn_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> avatarImageView_;
  std::shared_ptr<ui::Button> touchedBtn_;
};
