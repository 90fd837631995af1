/*
 * Stacks a cell's views from back to front: the background, the selected background, then the
 * content view, all given the cell's full size. Selected and highlighted are separate flags with
 * one shared effect, since updateBackgrounds shows the selected background while either is set.
 */
#include "platform/ui/CollectionViewCell.h"

namespace ui {

CollectionViewCell::CollectionViewCell(std::string reuseIdentifier)
    : CollectionReusableView(std::move(reuseIdentifier)), content_(std::make_shared<View>()) {
  content_->setBackgroundColor(Color::clearColor());
  addSubview(content_);
}

CollectionViewCell::~CollectionViewCell() = default;

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) insertSubview(backgroundView_, 0);
  setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(v);
  // Index 1 when a plain background holds index 0, otherwise 0, so it stays behind the content
  // view.
  if (selectedBackgroundView_) insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
  // A view set while the cell is already selected shows at once.
  updateBackgrounds();
  setNeedsLayout();
}

void CollectionViewCell::setSelected(bool selected) {
  selected_ = selected;
  updateBackgrounds();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  updateBackgrounds();
}

void CollectionViewCell::prepareForReuse() {
  CollectionReusableView::prepareForReuse();
  // Clears the last item's state; the collection view sets the selection again on display.
  selected_ = highlighted_ = false;
  updateBackgrounds();
}

void CollectionViewCell::updateBackgrounds() {
  if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}

void CollectionViewCell::layoutSubviews() {
  const Rect b{0, 0, bounds().width(), bounds().height()};
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
  content_->setFrame(b);
}

}  // namespace ui
