#pragma once
// A collection view: items in sections, placed by a layout object (a flow layout unless
// another is given) inside a scroll view. Only elements meeting the bounds have views:
// cells and supplementary views (section headers and footers) leave into reuse pools by
// identifier as they scroll off and come back through the dequeue calls (prepareForReuse
// runs then). Batch updates insert, delete, reload and move items and sections; one that
// does not match the data source's new counts is logged and handled as a full reload.
// Taps highlight and select items with the delegate calls. With
// setIntrinsicSizeMatchesContent(true) the intrinsic size follows the content size (a
// collection that grows with its items inside another scroll view). Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ListUpdate.h"
#include "platform/ui/ScrollView.h"

namespace ui {

class CollectionReusableView;
class CollectionView;
class CollectionViewCell;
class CollectionViewLayout;
struct CollectionViewLayoutAttributes;
class TapGestureRecognizer;

enum class CollectionViewScrollPosition : unsigned char {
  None = 0,
  Top,
  CenteredVertically,
  Bottom,
  Left,
  CenteredHorizontally,
  Right,
};

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual long numberOfSections(CollectionView&) { return 1; }
  virtual long numberOfItems(CollectionView&, long section) = 0;
  virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) = 0;
  // Headers and footers (kind is kCollectionElementKindSectionHeader or ...Footer); null: none shown.
  virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView&, const std::string& /*kind*/,
                                                                              IndexPath) {
    return nullptr;
  }
};

// Optional methods.
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool shouldHighlightItem(CollectionView&, IndexPath) { return true; }
  virtual void didHighlightItem(CollectionView&, IndexPath) {}
  virtual void didUnhighlightItem(CollectionView&, IndexPath) {}
  virtual bool shouldSelectItem(CollectionView&, IndexPath) { return true; }
  virtual void didSelectItem(CollectionView&, IndexPath) {}
  virtual bool shouldDeselectItem(CollectionView&, IndexPath) { return true; }
  virtual void didDeselectItem(CollectionView&, IndexPath) {}
  virtual void willDisplayCell(CollectionView&, CollectionViewCell&, IndexPath) {}
  virtual void didEndDisplayingCell(CollectionView&, CollectionViewCell&, IndexPath) {}
};

class CollectionView : public ScrollView {
 public:
  // A null layout means a new CollectionViewFlowLayout.
  explicit CollectionView(const Rect& frame = {}, std::shared_ptr<CollectionViewLayout> layout = nullptr);
  ~CollectionView() override;

  std::shared_ptr<CollectionViewLayout> collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);
  std::weak_ptr<CollectionViewDataSource> dataSource() const { return dataSource_; }
  void setDataSource(std::weak_ptr<CollectionViewDataSource> ds);
  std::weak_ptr<CollectionViewDelegate> collectionDelegate() const { return collectionDelegate_; }
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<CollectionViewDelegate> d);

  std::shared_ptr<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> v);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool on) { allowsSelection_ = on; }
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool on) { allowsMultiple_ = on; }
  bool intrinsicSizeMatchesContent() const { return intrinsicMatchesContent_; }
  void setIntrinsicSizeMatchesContent(bool on);

  // Reuse.
  using CellFactory = std::function<std::shared_ptr<CollectionViewCell>(const std::string& identifier)>;
  void registerCell(const std::string& identifier, CellFactory factory);
  template <class Cell>
  void registerCellClass(const std::string& identifier) {
    registerCell(identifier, [](const std::string& id) { return std::make_shared<Cell>(id); });
  }
  using SupplementaryFactory = std::function<std::shared_ptr<CollectionReusableView>(const std::string& identifier)>;
  void registerSupplementaryView(const std::string& kind, const std::string& identifier, SupplementaryFactory factory);
  // A recycled cell (after prepareForReuse) or a new one from the registered factory. Never
  // null: an unregistered identifier logs once and gives a plain cell.
  std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, IndexPath path);
  std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                           const std::string& identifier, IndexPath path);

  // Data.
  void reloadData();
  void reloadSections(const std::vector<long>& sections);
  void reloadItems(const std::vector<IndexPath>& paths);
  void insertSections(const std::vector<long>& sections);
  void deleteSections(const std::vector<long>& sections);
  void moveSection(long from, long to);
  void insertItems(const std::vector<IndexPath>& paths);
  void deleteItems(const std::vector<IndexPath>& paths);
  void moveItem(IndexPath from, IndexPath to);
  // The changes made inside `updates` are applied together; the completion runs once after.
  void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool finished)> completion = {});

  long numberOfSections() const { return long(counts_.size()); }
  long numberOfItems(long section) const;
  long totalDataCount() const override;

  // Geometry (content coordinates).
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItem(IndexPath path) const;
  std::optional<IndexPath> indexPathForItemAtPoint(Point p) const;

  // Elements on screen.
  std::shared_ptr<CollectionViewCell> cellForItem(IndexPath path) const;
  std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleItems() const;
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
  std::shared_ptr<CollectionReusableView> supplementaryView(const std::string& kind, IndexPath path) const;
  // Cells that were shown for the first time (a measure of reuse).
  std::size_t cellsCreated() const { return cellsCreated_; }

  void scrollToItem(IndexPath path, CollectionViewScrollPosition position, bool animated);

  // Selection.
  std::vector<IndexPath> indexPathsForSelectedItems() const;
  void selectItem(std::optional<IndexPath> path, bool animated, CollectionViewScrollPosition position);
  void deselectItem(IndexPath path, bool animated);
  // What a tap on an item does (also used by the tap recogniser).
  void userTappedItem(IndexPath path);

  Size intrinsicContentSize() const override;
  void setContentSize(Size size) override;
  void layoutSubviews() override;

 protected:
  void contentOffsetDidChange() override;
  void boundsSizeDidChange(Size oldSize) override;

 private:
  friend class CollectionViewLayout;
  using SupplementaryKey = std::pair<std::string, IndexPath>;
  void layoutInvalidated();
  void prepareLayout();
  void queryCounts(std::vector<long>* counts) const;
  void layoutVisible();
  void enqueueCell(const std::shared_ptr<CollectionViewCell>& cell, IndexPath path);
  void enqueueSupplementary(const std::shared_ptr<CollectionReusableView>& view);
  void dropSupplementaryViews();
  void displayCell(const std::shared_ptr<CollectionViewCell>& cell, IndexPath path);
  void applyUpdate(const ListUpdate& update);
  void change(const std::function<void(ListUpdate&)>& edit);
  void handleTap();
  bool isSelected(IndexPath path) const;

  std::shared_ptr<CollectionViewLayout> layout_;
  std::weak_ptr<CollectionViewDataSource> dataSource_;
  std::weak_ptr<CollectionViewDelegate> collectionDelegate_;
  std::shared_ptr<View> backgroundView_;
  bool allowsSelection_ = true;
  bool allowsMultiple_ = false;
  bool intrinsicMatchesContent_ = false;

  std::map<std::string, CellFactory> cellFactories_;
  std::map<std::pair<std::string, std::string>, SupplementaryFactory> supplementaryFactories_;
  std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> cellPool_;
  std::map<std::pair<std::string, std::string>, std::vector<std::shared_ptr<CollectionReusableView>>> supplementaryPool_;
  std::vector<long> counts_;
  std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
  std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> visibleSupplementary_;
  std::vector<IndexPath> selected_;
  std::shared_ptr<TapGestureRecognizer> tap_;
  std::size_t cellsCreated_ = 0;
  int updateDepth_ = 0;
  ListUpdate pending_;
  bool loaded_ = false;
  bool layoutStale_ = true;
  bool inLayout_ = false;
  bool warnedUnregistered_ = false;
};

}  // namespace ui
