/*
 * Draws one live broadcast as a rounded cover card with a type tag, and pops the card in. Setting
 * a row model fills the tag and starts the cover load; the load's callback then starts the appear
 * animation. Whether that animation runs or has run is recorded on the row model, not here, so a
 * reused cell does not replay it for a broadcast already shown. Highlighting only recolours a mask
 * laid over the cover.
 */
#include "discovery/following/KWLLiveFollowingCell.h"

#include "app/ui/KWLPaddingLabel.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "app/ui/UIView+KWLAdditions.h"
#include "discovery/following/KWLLiveFollowingCellViewModel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

KWLLiveFollowingCell::KWLLiveFollowingCell(std::string reuseIdentifier)
    : ui::CollectionViewCell(std::move(reuseIdentifier)) {
  layer().setCornerRadius(3);
  setClipsToBounds(true);
  coverImageView_ = std::make_shared<ui::ImageView>(kwl_defaultLiveCellCoverPlaceholder());
  coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  coverImageView_->setClipsToBounds(true);
  coverMask_ = std::make_shared<ui::View>();
  coverMask_->layer().setCornerRadius(3);
  coverMask_->setClipsToBounds(true);
  coverMask_->setBackgroundColor(ui::Color::clearColor());
  liveTypeLabel_ = std::make_shared<KWLPaddingLabel>();
  kwl_addCornorWithRadius(*liveTypeLabel_, 3, ui::Color::rgba(1, 1, 1, 0.7), 1);
  liveTypeLabel_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.2));
  liveTypeLabel_->setPadding({1, 4, 1, 4});
  contentView().addSubview(coverImageView_);
  contentView().addSubview(coverMask_);
  contentView().addSubview(liveTypeLabel_);
}

// The cover and its mask fill the card, while the tag takes its own text's size at (5, 5), so it
// has to be laid out again when its text changes.
void KWLLiveFollowingCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const ui::Rect b = contentView().bounds();
  coverImageView_->setFrame(b);
  coverMask_->setFrame(b);
  const ui::Size tag = liveTypeLabel_->intrinsicContentSize();
  liveTypeLabel_->setFrame({5, 5, tag.width, tag.height});
}

// The cell must already be owned by a shared_ptr, because shared_from_this() throws otherwise. A
// null model returns early and leaves the previous tag and cover in place.
void KWLLiveFollowingCell::setViewModel(std::shared_ptr<KWLLiveFollowingCellViewModel> viewModel) {
  viewModel_ = std::move(viewModel);
  if (!viewModel_) return;
  liveTypeLabel_->setAttributedText(viewModel_->attributedLiveTypeText());
  setNeedsLayout();
  // The load can finish after the cell is gone, so the callback holds it weakly.
  std::weak_ptr<KWLLiveFollowingCell> weak = std::static_pointer_cast<KWLLiveFollowingCell>(shared_from_this());
  // Loaded or not, the card then appears.
  coverImageView_->setImageWithURL(viewModel_->coverURL().value_or(""), kwl_defaultLiveCellCoverPlaceholder(),
                                   [weak](const auto&) {
                                     if (auto self = weak.lock()) self->startAppearAnimationIfNeeded();
                                   });
}

void KWLLiveFollowingCell::startAppearAnimationIfNeeded() {
  if (!viewModel_ || viewModel_->isAppearAnimationRunning() || viewModel_->isAppearAnimationFinished()) return;
  viewModel_->setAppearAnimationRunning(true);
  // Set outside the animation block so that the card starts small: a 100-point card grows from 50
  // points to 100.
  setTransform(ui::AffineTransform::scale(0.5, 0.5));
  // Held strongly and apart from viewModel_, so the flags land on the model that was animated even
  // if the cell is rebound or destroyed within the 0.25 s.
  auto model = viewModel_;
  std::weak_ptr<KWLLiveFollowingCell> weak = std::static_pointer_cast<KWLLiveFollowingCell>(shared_from_this());
  ui::View::animate(
      0.25,
      [weak] {
        if (auto self = weak.lock()) self->setTransform(ui::AffineTransform::identity());
      },
      [model](bool) {
        model->setAppearAnimationRunning(false);
        model->setAppearAnimationFinished(true);
      });
}

void KWLLiveFollowingCell::hideLiveTypeView(bool hidden) { liveTypeLabel_->setHidden(hidden); }

void KWLLiveFollowingCell::setHighlighted(bool highlighted) {
  ui::CollectionViewCell::setHighlighted(highlighted);
  coverMask_->setBackgroundColor(highlighted ? ui::Color::rgba(0, 0, 0, 0.2) : ui::Color::clearColor());
}

void KWLLiveFollowingCell::prepareForReuse() {
  ui::CollectionViewCell::prepareForReuse();
  setSelected(false);
  // Goes through the override above, which also clears the mask, so a card recycled while pressed
  // does not come back dark.
  setHighlighted(false);
}
