#include "app/ui/KWLDynamicCollectionView.h"

#include "platform/ui/CollectionViewLayout.h"

KWLDynamicCollectionView::KWLDynamicCollectionView(const ui::Rect& frame, std::shared_ptr<ui::CollectionViewLayout> layout)
    : ui::CollectionView(frame, std::move(layout)) {
  setIntrinsicSizeMatchesContent(true);
}

void KWLDynamicCollectionView::layoutSubviews() {
  ui::CollectionView::layoutSubviews();
  const ui::Size content = contentSize();
  if (bounds().size == content) {
    announcedContentSize_.reset();
    return;
  }
  // Invalidating again for a size the superview has already seen would only schedule
  // another pass with the same answer, every turn of the run loop.
  if (announcedContentSize_ && *announcedContentSize_ == content) return;
  announcedContentSize_ = content;
  invalidateIntrinsicContentSize();
}
