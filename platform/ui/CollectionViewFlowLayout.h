#pragma once
// The flow layout: items of a section fill lines across the collection view (rows when
// scrolling vertically, columns when scrolling horizontally), with at least the item
// spacing between items of a line and the line spacing between lines, inside the section
// insets. A section's header comes before its items and its footer after them, spanning
// the cross axis. Sizes come from the properties or, per item or section, from the
// collection view's delegate when it is a CollectionViewDelegateFlowLayout.
//
// Lines: items are centred on their line's middle along the scroll axis; a line that is
// followed by another spreads its extra space evenly between its items; the last line of
// a section keeps the minimum item spacing from the leading inset. A section without items
// takes only its header and footer. Main thread only.
#include <optional>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"

namespace ui {

enum class CollectionViewScrollDirection : unsigned char { Vertical = 0, Horizontal };

// Optional methods: nullopt means "use the layout's property".
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
 public:
  virtual std::optional<Size> sizeForItem(CollectionView&, CollectionViewLayout&, IndexPath) { return std::nullopt; }
  virtual std::optional<EdgeInsets> insetForSection(CollectionView&, CollectionViewLayout&, long /*section*/) {
    return std::nullopt;
  }
  virtual std::optional<double> minimumLineSpacingForSection(CollectionView&, CollectionViewLayout&, long /*section*/) {
    return std::nullopt;
  }
  virtual std::optional<double> minimumInteritemSpacingForSection(CollectionView&, CollectionViewLayout&,
                                                                  long /*section*/) {
    return std::nullopt;
  }
  virtual std::optional<Size> referenceSizeForHeader(CollectionView&, CollectionViewLayout&, long /*section*/) {
    return std::nullopt;
  }
  virtual std::optional<Size> referenceSizeForFooter(CollectionView&, CollectionViewLayout&, long /*section*/) {
    return std::nullopt;
  }
};

class CollectionViewFlowLayout : public CollectionViewLayout {
 public:
  CollectionViewFlowLayout() = default;

  Size itemSize() const { return itemSize_; }
  void setItemSize(Size s);
  double minimumLineSpacing() const { return lineSpacing_; }
  void setMinimumLineSpacing(double v);
  double minimumInteritemSpacing() const { return itemSpacing_; }
  void setMinimumInteritemSpacing(double v);
  EdgeInsets sectionInset() const { return sectionInset_; }
  void setSectionInset(EdgeInsets i);
  // Only the height (vertical scrolling) or the width (horizontal) is used.
  Size headerReferenceSize() const { return headerSize_; }
  void setHeaderReferenceSize(Size s);
  Size footerReferenceSize() const { return footerSize_; }
  void setFooterReferenceSize(Size s);
  CollectionViewScrollDirection scrollDirection() const { return direction_; }
  void setScrollDirection(CollectionViewScrollDirection d);

  void prepareLayout() override;
  Size collectionViewContentSize() const override { return contentSize_; }
  std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const override;
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItem(IndexPath path) const override;
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryView(const std::string& kind,
                                                                                   IndexPath path) const override;

 private:
  struct Line {
    long firstItem = 0;
    double mainMin = 0, mainMax = 0;  // along the scroll axis
  };
  struct Section {
    double mainMin = 0, mainMax = 0;
    Rect header, footer;  // empty size: none
    std::vector<Rect> items;
    std::vector<Line> lines;
  };

  std::vector<Section> sections_;
  Size contentSize_;
  Size itemSize_{50, 50};
  double lineSpacing_ = 10;
  double itemSpacing_ = 10;
  EdgeInsets sectionInset_;
  Size headerSize_;
  Size footerSize_;
  CollectionViewScrollDirection direction_ = CollectionViewScrollDirection::Vertical;
};

}  // namespace ui
