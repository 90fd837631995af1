#include "discovery/cells/KWLLiveRecentCell.h"

#include <algorithm>

#include "app/ui/KWLPaddingLabel.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "app/ui/UIView+KWLAdditions.h"
#include "discovery/cells/KWLLiveRecentCellViewModel.h"
#include "platform/ui/ImageView.h"

KWLLiveRecentCell::KWLLiveRecentCell(std::string reuseIdentifier) : ui::CollectionViewCell(std::move(reuseIdentifier)) {
  coverImageView_ = std::make_shared<ui::ImageView>();
  coverImageView_->setImage(kwl_defaultLiveCellCoverPlaceholder());
  coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  coverImageView_->setClipsToBounds(true);
  coverMask_ = std::make_shared<ui::View>();
  coverMask_->setBackgroundColor(ui::Color::clearColor());
  coverMask_->layer().setCornerRadius(3);
  coverMask_->layer().setMasksToBounds(true);
  locationLabel_ = std::make_shared<KWLPaddingLabel>();
  locationLabel_->setPadding({1, 4, 1, 4});
  kwl_addCornorWithRadius(*locationLabel_, 3, ui::Color::rgba(1, 1, 1, 0.7), 1);
  locationLabel_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.2));
  locationLabel_->setHidden(true);
  contentView().addSubview(coverImageView_);
  contentView().addSubview(coverMask_);
  contentView().addSubview(locationLabel_);
}

void KWLLiveRecentCell::setViewModel(std::shared_ptr<KWLLiveRecentCellViewModel> viewModel) {
  if (!viewModel) return;
  viewModel_ = std::move(viewModel);
  std::weak_ptr<KWLLiveRecentCell> weak = weakAs<KWLLiveRecentCell>();
  // A completion for a cover this cell no longer shows does not run (the image view keeps
  // only its last URL), so a reused cell never pops in for its previous row.
  coverImageView_->setImageWithURL(viewModel_->coverURL().value_or(""), kwl_defaultLiveCellCoverPlaceholder(),
                                   [weak](auto) {
                                     if (auto self = weak.lock()) self->startAppearAnimationIfNeeded();
                                   });
  if (viewModel_->attributedLocationText()) {
    locationLabel_->setAttributedText(viewModel_->attributedLocationText());
    locationLabel_->setHidden(false);
  } else {
    locationLabel_->setHidden(true);
  }
  setNeedsLayout();
}

void KWLLiveRecentCell::startAppearAnimationIfNeeded() { kwl_startAppearAnimationIfNeeded(*this, viewModel_); }

void KWLLiveRecentCell::setHighlighted(bool highlighted) {
  ui::CollectionViewCell::setHighlighted(highlighted);
  coverMask_->setBackgroundColor(highlighted ? ui::Color::rgba(0, 0, 0, 0.2) : ui::Color::clearColor());
}

void KWLLiveRecentCell::prepareForReuse() {
  ui::CollectionViewCell::prepareForReuse();
  setHighlighted(false);
  setTransform(ui::AffineTransform::identity());
}

void KWLLiveRecentCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const ui::Rect bounds = contentView().bounds();
  coverImageView_->setFrame(bounds);
  coverMask_->setFrame(bounds);
  const ui::Size fit = locationLabel_->intrinsicContentSize();
  locationLabel_->setFrame({3, 3, std::min(fit.width, std::max(0.0, bounds.width() - 6)), fit.height});
}
