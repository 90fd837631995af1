/*
 * Builds one strip cell whose avatar and button are created once and kept while the collection
 * view reuses the cell. Layout centres both, so nothing here depends on the size the strip gives
 * the cell.
 */
#include "room/KWLBDViewerCVCell.h"

KWLBDViewerCVCell::KWLBDViewerCVCell(std::string reuseIdentifier)
    : ui::CollectionViewCell(std::move(reuseIdentifier)),
      avatarImageView_(std::make_shared<ui::ImageView>()),
      touchedBtn_(std::make_shared<ui::Button>()) {
  avatarImageView_->setContentMode(ui::ContentMode::ScaleToFill);
  // Half of the 35 point side set in layoutSubviews, which makes the square a circle; change both
  // together.
  avatarImageView_->layer().setCornerRadius(17.5);
  avatarImageView_->layer().setBorderColor(ui::Color::whiteColor());
  avatarImageView_->layer().setBorderWidth(1.5);
  avatarImageView_->setClipsToBounds(true);
  contentView().addSubview(avatarImageView_);
  contentView().addSubview(touchedBtn_);
}

std::shared_ptr<KWLBDViewerCVCell> KWLBDViewerCVCell::broadcastViewerCVCellWithCollectionView(ui::CollectionView& view,
                                                                                              ui::IndexPath path) {
  // The cast is unchecked, so kIdentifier must be registered with this class.
  auto cell = std::static_pointer_cast<KWLBDViewerCVCell>(view.dequeueReusableCell(kIdentifier, path));
  cell->setBackgroundColor(ui::Color::clearColor());
  return cell;
}

void KWLBDViewerCVCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const ui::Size s = bounds().size;
  avatarImageView_->setFrame({(s.width - 35) / 2, (s.height - 35) / 2, 35, 35});
  touchedBtn_->setFrame(avatarImageView_->frame());
}
