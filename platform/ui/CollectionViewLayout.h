#pragma once
// Where a collection view's items and supplementary views (section headers and footers)
// go: a layout object prepares itself from the collection view's counts and bounds, then
// answers the content size and the frames of the elements meeting a rectangle. Subclass
// for other arrangements; CollectionViewFlowLayout is the line-by-line grid. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"

namespace ui {

class CollectionView;

inline constexpr const char* kCollectionElementKindSectionHeader = "CollectionElementKindSectionHeader";
inline constexpr const char* kCollectionElementKindSectionFooter = "CollectionElementKindSectionFooter";

enum class CollectionElementCategory : unsigned char { Unknown = 0, Cell, SupplementaryView };

struct CollectionViewLayoutAttributes {
  CollectionElementCategory category = CollectionElementCategory::Unknown;
  // Empty for cells; the supplementary kind otherwise.
  std::string kind;
  IndexPath indexPath;
  Rect frame;
};

class CollectionViewLayout {
 public:
  virtual ~CollectionViewLayout();

  // The collection view this layout serves (null while unattached).
  CollectionView* collectionView() const { return collectionView_; }
  // Recomputes every frame from the collection view's current counts and bounds.
  virtual void prepareLayout() = 0;
  virtual Size collectionViewContentSize() const = 0;
  virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const = 0;
  virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItem(IndexPath path) const = 0;
  virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryView(const std::string& /*kind*/,
                                                                                           IndexPath /*path*/) const {
    return std::nullopt;
  }
  // Whether a bounds change needs a new layout (the default: when the size changes).
  virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& oldBounds, const Rect& newBounds) const;
  // Asks the collection view to prepare this layout again before its next layout pass.
  void invalidateLayout();

 private:
  friend class CollectionView;
  CollectionView* collectionView_ = nullptr;
};

}  // namespace ui
