#pragma once
// A collection view whose intrinsic size is its content size, so that a superview sizing
// it by its intrinsic size shows every item (a strip that grows with its items). After a
// layout pass whose bounds differ from the content size it invalidates its intrinsic size
// once for that content size: a superview that keeps it smaller on purpose (a cap) is not
// asked to lay out again and again. Main thread only.
#include <memory>
#include <optional>

#include "platform/ui/CollectionView.h"

class KWLDynamicCollectionView : public ui::CollectionView {
 public:
  explicit KWLDynamicCollectionView(const ui::Rect& frame = {}, std::shared_ptr<ui::CollectionViewLayout> layout = nullptr);

  void layoutSubviews() override;

 private:
  // The content size the last invalidation announced.
  std::optional<ui::Size> announcedContentSize_;
};
