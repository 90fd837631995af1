/*
 * Turns the data source's counts and the layout's frames into views for just the elements that
 * meet the bounds. counts_ is the last snapshot of the data: reloadData and applyUpdate replace
 * it, then run prepareLayout and layoutVisible in that order, because layoutVisible asks the
 * layout for frames. Scrolling runs layoutVisible alone. Loading is lazy, so the first layout
 * pass, update or scrollToItem does the reload. Views that leave go through the enqueue functions
 * into pools, and the data source can take them out again with the dequeue calls while
 * layoutVisible is asking it for new ones.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/CollectionReusableView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Control.h"
#include "platform/ui/ListBackground.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"

namespace ui {

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout) : ScrollView(frame) {
  setBackgroundColor(Color::blackColor());
  // layout_ is dereferenced without a null check from here on, and the setter ignores null, so the
  // default has to be made at this point.
  setCollectionViewLayout(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>());
  tap_ = std::make_shared<TapGestureRecognizer>();
  tap_->setCancelsTouchesInView(false);
  tap_->addTarget([this](GestureRecognizer& g) {
    if (g.state() == GestureState::Ended) handleTap();
  });
  // Walks up from the touched view to the collection. A Control on the way, such as a button
  // inside a cell, refuses the tap, so using it does not also select the item.
  tap_->shouldReceiveTouch = [this](GestureRecognizer&, const Touch& touch) {
    for (View* v = touch.view(); v && v != this; v = v->superview()) {
      if (dynamic_cast<Control*>(v)) return false;
    }
    return true;
  };
  addGestureRecognizer(tap_);
}

CollectionView::~CollectionView() {
  // The layout is shared and may outlive this view, so its raw back pointer is cleared.
  if (layout_) layout_->collectionView_ = nullptr;
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
  if (!layout) return;
  // The old layout is detached before the new one is attached. In this order, setting the same
  // layout again still ends with its pointer at this view.
  if (layout_) layout_->collectionView_ = nullptr;
  layout_ = std::move(layout);
  layout_->collectionView_ = this;
  layoutInvalidated();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> ds) {
  dataSource_ = std::move(ds);
  // Makes the next layout pass a full reload. Until then counts_ and the visible cells still
  // describe the old source.
  loaded_ = false;
  setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> d) {
  collectionDelegate_ = d;
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
  layoutInvalidated();
}

void CollectionView::setBackgroundView(std::shared_ptr<View> v) {
  // A view that has since been given another parent is left where it is.
  if (backgroundView_ && backgroundView_->superview() == this) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) {
    insertSubview(backgroundView_, 0);
    backgroundView_->setFrame(bounds());
  }
}

void CollectionView::setIntrinsicSizeMatchesContent(bool on) {
  intrinsicMatchesContent_ = on;
  invalidateIntrinsicContentSize();
}

Size CollectionView::intrinsicContentSize() const {
  if (intrinsicMatchesContent_) return contentSize();
  return ScrollView::intrinsicContentSize();
}

void CollectionView::setContentSize(Size size) {
  // Compared before the base call, since afterwards contentSize() could no longer show the change.
  const bool changed = !(size == contentSize());
  ScrollView::setContentSize(size);
  if (changed && intrinsicMatchesContent_) invalidateIntrinsicContentSize();
}

// Reuse ---------------------------------------------------------------------------------

void CollectionView::registerCell(const std::string& identifier, CellFactory factory) {
  // Replaces an earlier factory for the identifier. Cells already in its pool stay there and are
  // handed out before the new factory is used.
  cellFactories_[identifier] = std::move(factory);
}

void CollectionView::registerSupplementaryView(const std::string& kind, const std::string& identifier,
                                               SupplementaryFactory factory) {
  supplementaryFactories_[{kind, identifier}] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier, IndexPath) {
  // Tries the pool first, then the factory, then a plain cell. A factory that is empty or returns
  // null falls through to the plain cell as well.
  auto& pool = cellPool_[identifier];
  if (!pool.empty()) {
    auto cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  if (auto it = cellFactories_.find(identifier); it != cellFactories_.end() && it->second) {
    if (auto cell = it->second(identifier)) return cell;
  }
  // One flag serves all identifiers, so only the first failure is logged.
  if (!warnedUnregistered_) {
    warnedUnregistered_ = true;
    foundation::logError("ui.collection", "no cell registered for identifier \"" + identifier + "\"; using a plain cell");
  }
  // The plain cell carries the identifier, so it is pooled and reused like a registered one.
  return std::make_shared<CollectionViewCell>(identifier);
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                                         const std::string& identifier,
                                                                                         IndexPath) {
  std::shared_ptr<CollectionReusableView> v;
  auto& pool = supplementaryPool_[{kind, identifier}];
  if (!pool.empty()) {
    v = pool.back();
    pool.pop_back();
    v->prepareForReuse();
  } else if (auto it = supplementaryFactories_.find({kind, identifier});
             it != supplementaryFactories_.end() && it->second) {
    v = it->second(identifier);
  }
  if (!v) {
    foundation::logError("ui.collection", "no supplementary view registered for \"" + identifier + "\"; using a plain one");
    v = std::make_shared<CollectionReusableView>(identifier);
  }
  // Set on each path, new or recycled, because enqueueSupplementary needs the kind to find the
  // pool.
  v->elementKind_ = kind;
  return v;
}

void CollectionView::enqueueCell(const std::shared_ptr<CollectionViewCell>& cell, IndexPath path) {
  // The delegate hears first, while the cell is still in the view tree.
  if (auto d = collectionDelegate_.lock()) d->didEndDisplayingCell(*this, *cell, path);
  cell->removeFromSuperview();
  // A cell without an identifier cannot be asked for again, so it is not pooled.
  if (cell->reuseIdentifier().empty()) return;
  auto& pool = cellPool_[cell->reuseIdentifier()];
  // The search keeps a cell from entering the pool twice, which would let it be dequeued for two
  // items at once.
  if (std::find(pool.begin(), pool.end(), cell) == pool.end()) pool.push_back(cell);
}

void CollectionView::enqueueSupplementary(const std::shared_ptr<CollectionReusableView>& view) {
  view->removeFromSuperview();
  if (view->reuseIdentifier().empty() || view->elementKind_.empty()) return;
  auto& pool = supplementaryPool_[{view->elementKind_, view->reuseIdentifier()}];
  if (std::find(pool.begin(), pool.end(), view) == pool.end()) pool.push_back(view);
}

void CollectionView::dropSupplementaryViews() {
  for (auto& [key, v] : visibleSupplementary_) enqueueSupplementary(v);
  visibleSupplementary_.clear();
}

// Data ----------------------------------------------------------------------------------

void CollectionView::queryCounts(std::vector<long>* counts) const {
  // Fills a separate vector so that applyUpdate can compare old and new counts. A data source that
  // is gone gives no sections, and negative counts become zero.
  counts->clear();
  auto ds = dataSource_.lock();
  if (!ds) return;
  auto& self = const_cast<CollectionView&>(*this);
  const long n = std::max(0L, ds->numberOfSections(self));
  for (long s = 0; s < n; ++s) counts->push_back(std::max(0L, ds->numberOfItems(self, s)));
}

long CollectionView::numberOfItems(long section) const {
  // A section out of range has zero items, so callers that check a row against this count reject
  // unknown sections too.
  return section >= 0 && section < long(counts_.size()) ? counts_[std::size_t(section)] : 0;
}

long CollectionView::totalDataCount() const {
  long n = 0;
  for (long c : counts_) n += c;
  return n;
}

void CollectionView::layoutInvalidated() {
  // Only marks the layout. The work waits for layoutSubviews, so several invalidations in a row
  // cost one prepareLayout.
  layoutStale_ = true;
  setNeedsLayout();
}

void CollectionView::prepareLayout() {
  // Cleared first, so an invalidation raised while the layout prepares stays set for the next
  // pass.
  layoutStale_ = false;
  layout_->prepareLayout();
  setContentSize(layout_->collectionViewContentSize());
}

void CollectionView::reloadData() {
  // Must be set before layoutVisible, which does nothing while this is false.
  loaded_ = true;
  // Pooling the old cells before the layout lets the same views be dequeued for the new data.
  for (auto& [p, cell] : visible_) enqueueCell(cell, p);
  visible_.clear();
  dropSupplementaryViews();
  // Selection is held by index path, and after a reload a path may name a different item.
  selected_.clear();
  queryCounts(&counts_);
  prepareLayout();
  layoutVisible();
  notifyDataReloaded();
}

// Inside performBatchUpdates the edit is only recorded in pending_. Outside, it is a batch of its
// own and is applied at once, so the data source must already report the new counts: with counts_
// at {3}, inserting one item expects it to answer 4.
void CollectionView::change(const std::function<void(ListUpdate&)>& edit) {
  if (updateDepth_ > 0) {
    edit(pending_);
    return;
  }
  ListUpdate u;
  edit(u);
  applyUpdate(u);
}

void CollectionView::reloadSections(const std::vector<long>& s) {
  change([&](ListUpdate& u) { u.reloadSections(s); });
}
void CollectionView::reloadItems(const std::vector<IndexPath>& p) {
  // ListUpdate speaks of rows; an item's index is the row of its path.
  change([&](ListUpdate& u) { u.reloadRows(p); });
}
void CollectionView::insertSections(const std::vector<long>& s) {
  change([&](ListUpdate& u) { u.insertSections(s); });
}
void CollectionView::deleteSections(const std::vector<long>& s) {
  change([&](ListUpdate& u) { u.deleteSections(s); });
}
void CollectionView::moveSection(long from, long to) {
  change([&](ListUpdate& u) { u.moveSection(from, to); });
}
void CollectionView::insertItems(const std::vector<IndexPath>& p) {
  change([&](ListUpdate& u) { u.insertRows(p); });
}
void CollectionView::deleteItems(const std::vector<IndexPath>& p) {
  change([&](ListUpdate& u) { u.deleteRows(p); });
}
void CollectionView::moveItem(IndexPath from, IndexPath to) {
  change([&](ListUpdate& u) { u.moveRow(from, to); });
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
  // Counts nesting: with one call inside another the depth goes 1, 2, 1, 0, and the changes of
  // both are applied together at 0.
  ++updateDepth_;
  if (updates) updates();
  if (--updateDepth_ == 0) {
    ListUpdate u = std::move(pending_);
    // Emptied before applyUpdate, which calls the data source and delegate. A batch they start
    // must not find these changes in it.
    pending_ = ListUpdate{};
    applyUpdate(u);
  }
  if (completion) completion(true);
}

void CollectionView::applyUpdate(const ListUpdate& update) {
  // Nothing has been shown yet, so a first load reads the new data and the update itself is not
  // needed.
  if (!loaded_) {
    reloadData();
    return;
  }
  std::vector<long> newCounts;
  queryCounts(&newCounts);
  std::string error;
  auto mapping = update.resolve(counts_, newCounts, &error);
  // No mapping means the edits do not lead from the old counts to the new ones. The reload also
  // clears the selection.
  if (!mapping) {
    foundation::logError("ui.collection", "invalid batch update (" + error + "); reloading all items");
    reloadData();
    return;
  }
  // visible_ and selected_ are keyed by old paths and must be renumbered before layoutVisible
  // matches them against new frames. Cells passed to the callback go to the pool; the rest keep
  // their views.
  visible_ = mapping->carry(visible_, [this](auto& cell, IndexPath p) { enqueueCell(cell, p); });
  selected_ = mapping->carry(selected_);
  counts_ = std::move(newCounts);
  // Headers and footers are not carried over. Their keys name old sections, so they are pooled and
  // asked for again.
  dropSupplementaryViews();
  prepareLayout();
  layoutVisible();
  notifyDataReloaded();
}

// Visible elements ----------------------------------------------------------------------

void CollectionView::displayCell(const std::shared_ptr<CollectionViewCell>& cell, IndexPath path) {
  // Counted once in a cell's life, so the total stops growing when scrolling is served from the
  // pools.
  if (!cell->everDisplayed_) {
    cell->everDisplayed_ = true;
    ++cellsCreated_;
  }
  // A recycled or kept cell object may not match the item it now shows, so its state is taken from
  // the selection list. This is how an item selected off screen appears selected when it scrolls
  // in.
  const bool selected = isSelected(path);
  if (cell->isSelected() != selected) cell->setSelected(selected);
  if (cell->isHighlighted()) cell->setHighlighted(false);
  detail::insertAboveBackground(*this, backgroundView_.get(), cell);
  if (auto d = collectionDelegate_.lock()) d->willDisplayCell(*this, *cell, path);
}

// Brings the views in line with the layout for the current bounds: pool what left, ask for what
// entered, then place everything. The flag stops a nested run, for instance when a callback
// changes the scroll offset, from altering visible_ while it is being walked.
void CollectionView::layoutVisible() {
  if (!loaded_ || inLayout_) return;
  inLayout_ = true;
  auto ds = dataSource_.lock();
  // The origin of the bounds is the scroll offset, so this rectangle is in content coordinates.
  const Rect visible = bounds();
  const auto elements = layout_->layoutAttributesForElementsInRect(visible);

  std::map<IndexPath, Rect> cells;
  std::map<SupplementaryKey, Rect> supplementary;
  for (const auto& a : elements) {
    if (a.category == CollectionElementCategory::Cell) cells[a.indexPath] = a.frame;
    else if (a.category == CollectionElementCategory::SupplementaryView) supplementary[{a.kind, a.indexPath}] = a.frame;
  }
  std::map<IndexPath, std::shared_ptr<CollectionViewCell>> next;
  // Leaving cells are pooled before new ones are requested. If items 0 to 4 were visible and now 1
  // to 5 are, the cell of item 0 is in the pool when item 5 is asked for.
  for (auto& [p, cell] : visible_) {
    if (cells.count(p)) next[p] = cell;
    else enqueueCell(cell, p);
  }
  visible_ = std::move(next);
  for (const auto& [p, frame] : cells) {
    auto it = visible_.find(p);
    if (it == visible_.end()) {
      if (!ds) continue;
      auto cell = ds->cellForItem(*this, p);
      if (!cell) {
        foundation::logError("ui.collection", "the data source gave no cell for an item; showing an empty one");
        cell = std::make_shared<CollectionViewCell>();
      }
      // Entered before displayCell, so a delegate in willDisplayCell can already find the cell by
      // its path. The item's frame is set only after that call.
      it = visible_.emplace(p, cell).first;
      displayCell(cell, p);
    }
    if (!(it->second->frame() == frame)) it->second->setFrame(frame);
  }

  std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> nextSupplementary;
  for (auto& [key, v] : visibleSupplementary_) {
    if (supplementary.count(key)) nextSupplementary[key] = v;
    else enqueueSupplementary(v);
  }
  visibleSupplementary_ = std::move(nextSupplementary);
  for (const auto& [key, frame] : supplementary) {
    auto it = visibleSupplementary_.find(key);
    if (it == visibleSupplementary_.end()) {
      auto v = ds ? ds->viewForSupplementaryElement(*this, key.first, key.second) : nullptr;
      // Null means no view for this element. Nothing is recorded, so the data source is asked
      // again on each pass while the element is in the visible area.
      if (!v) continue;
      // A view built without the dequeue call has no kind yet, and without one it could not be
      // pooled.
      if (v->elementKind_.empty()) v->elementKind_ = key.first;
      it = visibleSupplementary_.emplace(key, v).first;
      addSubview(v);
    }
    if (!(it->second->frame() == frame)) it->second->setFrame(frame);
  }
  // The frame follows the scroll offset, so the background stays still while the content moves
  // over it.
  if (backgroundView_) backgroundView_->setFrame(visible);
  detail::keepBackgroundAtBack(*this, backgroundView_.get());
  inLayout_ = false;
}

void CollectionView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (!loaded_) {
    reloadData();
    // reloadData has already prepared the layout and placed the views.
    return;
  }
  if (layoutStale_) prepareLayout();
  layoutVisible();
}

void CollectionView::contentOffsetDidChange() { layoutVisible(); }

void CollectionView::boundsSizeDidChange(Size oldSize) {
  ScrollView::boundsSizeDidChange(oldSize);
  const Rect now = bounds();
  // Only the old size is passed in, so the old bounds are rebuilt with the current origin. Even if
  // the layout stays valid, a new size can show more or fewer items, hence the layout pass in
  // either case.
  if (layout_->shouldInvalidateLayoutForBoundsChange({now.origin, oldSize}, now)) layoutInvalidated();
  setNeedsLayout();
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItem(IndexPath path) const {
  return layout_->layoutAttributesForItem(path);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
  // The layout takes a rectangle, so the point is given a tiny extent. That can also touch a
  // neighbour, so contains decides. A point in a gap gives no item.
  for (const auto& a : layout_->layoutAttributesForElementsInRect({p.x, p.y, 0.001, 0.001})) {
    if (a.category == CollectionElementCategory::Cell && a.frame.contains(p)) return a.indexPath;
  }
  return std::nullopt;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(IndexPath path) const {
  auto it = visible_.find(path);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
  std::vector<std::shared_ptr<CollectionViewCell>> out;
  for (const auto& [p, c] : visible_) out.push_back(c);
  return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
  std::vector<IndexPath> out;
  // Map order, so ascending by index path and matching visibleCells element for element.
  for (const auto& [p, c] : visible_) out.push_back(p);
  return out;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
  for (const auto& [p, c] : visible_) {
    if (c.get() == &cell) return p;
  }
  return std::nullopt;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryView(const std::string& kind, IndexPath path) const {
  // The row of the path is ignored: a path to any item finds its section's header or footer.
  auto it = visibleSupplementary_.find({kind, {path.section, 0}});
  return it == visibleSupplementary_.end() ? nullptr : it->second;
}

void CollectionView::scrollToItem(IndexPath path, CollectionViewScrollPosition position, bool animated) {
  // The target needs a current frame, and this call may come before the first layout pass.
  if (!loaded_) reloadData();
  else if (layoutStale_) prepareLayout();
  auto a = layout_->layoutAttributesForItem(path);
  if (!a) {
    foundation::logError("ui.collection", "scrollToItem: no such item");
    return;
  }
  const Rect r = a->frame;
  const Rect b = bounds();
  const EdgeInsets in = contentInset();
  Point p = contentOffset();
  // Positions other than None change one axis. Edge positions keep the item clear of the inset:
  // for Bottom, an item ending at 900 in a view 600 high with a bottom inset of 34 gives 900 - 600
  // + 34 = 334. Centring ignores the insets.
  switch (position) {
    case CollectionViewScrollPosition::Top: p.y = r.minY() - in.top; break;
    case CollectionViewScrollPosition::CenteredVertically: p.y = r.midY() - b.height() / 2; break;
    case CollectionViewScrollPosition::Bottom: p.y = r.maxY() - b.height() + in.bottom; break;
    case CollectionViewScrollPosition::Left: p.x = r.minX() - in.left; break;
    case CollectionViewScrollPosition::CenteredHorizontally: p.x = r.midX() - b.width() / 2; break;
    case CollectionViewScrollPosition::Right: p.x = r.maxX() - b.width() + in.right; break;
    case CollectionViewScrollPosition::None: {
      // Moves as little as possible. Without insets, at offset 100 and height 600, an item from
      // 650 to 750 ends below 700, so the offset becomes 150; an item fully in view changes
      // nothing.
      if (r.minY() < p.y + in.top) p.y = r.minY() - in.top;
      else if (r.maxY() > p.y + b.height() - in.bottom) p.y = r.maxY() - b.height() + in.bottom;
      if (r.minX() < p.x + in.left) p.x = r.minX() - in.left;
      else if (r.maxX() > p.x + b.width() - in.right) p.x = r.maxX() - b.width() + in.right;
      break;
    }
  }
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  // Keeps to the scrollable range: with a maximum of 400, a wanted offset of 900 becomes 400.
  p = {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
  if (p == contentOffset()) return;
  setContentOffset(p, animated);
}

// Selection -----------------------------------------------------------------------------

bool CollectionView::isSelected(IndexPath path) const {
  return std::find(selected_.begin(), selected_.end(), path) != selected_.end();
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
  // A sorted copy; selected_ itself is in order of selection. Callers loop over the copy while
  // deselectItem erases from the original.
  auto out = selected_;
  std::sort(out.begin(), out.end());
  return out;
}

void CollectionView::selectItem(std::optional<IndexPath> path, bool animated, CollectionViewScrollPosition position) {
  // Selection from code: allowsSelection_ is not consulted and the delegate gets no select or
  // deselect calls. No path clears the whole selection.
  if (!path) {
    for (const auto& p : indexPathsForSelectedItems()) deselectItem(p, animated);
    return;
  }
  if (path->section < 0 || path->row < 0 || path->row >= numberOfItems(path->section)) return;
  if (!allowsMultiple_) {
    for (const auto& p : indexPathsForSelectedItems()) {
      if (p != *path) deselectItem(p, animated);
    }
  }
  // An item off screen is only recorded here; displayCell applies the state when its cell appears.
  if (!isSelected(*path)) selected_.push_back(*path);
  if (auto c = cellForItem(*path)) c->setSelected(true);
  if (position != CollectionViewScrollPosition::None) scrollToItem(*path, position, animated);
}

void CollectionView::deselectItem(IndexPath path, bool) {
  auto it = std::find(selected_.begin(), selected_.end(), path);
  if (it != selected_.end()) selected_.erase(it);
  if (auto c = cellForItem(path)) c->setSelected(false);
}

void CollectionView::userTappedItem(IndexPath path) {
  if (!allowsSelection_) return;
  if (path.section < 0 || path.row < 0 || path.row >= numberOfItems(path.section)) return;
  // Holding the locked pointer keeps the delegate alive through all the calls below.
  auto d = collectionDelegate_.lock();
  if (!d || d->shouldHighlightItem(*this, path)) {
    if (auto c = cellForItem(path)) c->setHighlighted(true);
    if (d) d->didHighlightItem(*this, path);
    // Looked up again because the delegate call in between may have reloaded and replaced the
    // cell.
    if (auto c = cellForItem(path)) c->setHighlighted(false);
    if (d) d->didUnhighlightItem(*this, path);
  }
  // With multiple selection a second tap deselects, unless the delegate refuses.
  if (allowsMultiple_ && isSelected(path)) {
    if (d && !d->shouldDeselectItem(*this, path)) return;
    deselectItem(path, false);
    if (d) d->didDeselectItem(*this, path);
    return;
  }
  // Asked before the others are deselected, so a refusal leaves the current selection as it was.
  if (d && !d->shouldSelectItem(*this, path)) return;
  if (!allowsMultiple_) {
    for (const auto& p : indexPathsForSelectedItems()) {
      if (p == path) continue;
      deselectItem(p, false);
      if (d) d->didDeselectItem(*this, p);
    }
  }
  // In single selection, tapping the selected item adds no duplicate but still reports
  // didSelectItem. The report comes last, when the list is up to date.
  if (!isSelected(path)) selected_.push_back(path);
  if (auto c = cellForItem(path)) c->setSelected(true);
  if (d) d->didSelectItem(*this, path);
}

void CollectionView::handleTap() {
  if (auto p = indexPathForItemAtPoint(tap_->locationInView(this))) userTappedItem(*p);
}

}  // namespace ui
