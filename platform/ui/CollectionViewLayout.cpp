/*
 * Supplies layout defaults: an origin-only bounds change, as in scrolling, needs no new layout,
 * and invalidateLayout does nothing while unattached.
 */
#include "platform/ui/CollectionViewLayout.h"

#include "platform/ui/CollectionView.h"

namespace ui {

CollectionViewLayout::~CollectionViewLayout() = default;

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const Rect& oldBounds, const Rect& newBounds) const {
  return !(oldBounds.size == newBounds.size);
}

void CollectionViewLayout::invalidateLayout() {
  if (collectionView_) collectionView_->layoutInvalidated();
}

}  // namespace ui
