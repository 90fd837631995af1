/*
 * Shows one album as a tightly packed grid and reports taps and scrolling. reloadPhotos stores the
 * assets and queues a reload, after which the collection view asks for counts, sizes and cells.
 * Each cell requests its thumbnail asynchronously and accepts it only while it still stands for
 * the same row. The flow layout rewrites the x positions of the base layout using the same spacing
 * that photoWidth uses to size the cells, so the two must stay in step.
 */
#include "photos/KWLPhotoCollectionViewController.h"

#include <algorithm>
#include <cmath>

#include "app/ui/KWLConfig.h"
#include "photos/KWLPhotoLoader.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Label.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace {
constexpr const char* kCellIdentifier = "KWLPhotoCollectionViewCell";
}

// Divides the screen width left after the gaps among the columns and rounds down, so a row can't
// be wider than the screen. At 375 points: (375 - 3 * 2) / 4 = 92.25, giving 92, and a full row
// takes 374.
double KWLPhotoUIMark::photoWidth() {
  const double columns = static_cast<double>(photoColum());
  const double width = (ui::Screen::main().size().width - (columns - 1) * photoSpacing()) / columns;
  // Narrowing to float first absorbs tiny double errors: a result a hair below 94 becomes 94
  // instead of being floored to 93.
  return std::floor(static_cast<float>(width));
}

// Moves each item to one gap after its predecessor when it fits in the row. With 92-point cells in
// 375 points the x values are 0, 94, 188 and 282. The fifth would end at 374 + 2 + 92 = 468, so it
// keeps the base layout's position at the start of the next row. Rows are not compared by y, so
// this relies on the attributes arriving in item order.
std::vector<ui::CollectionViewLayoutAttributes> KWLPhotoCollectionFlowLayout::layoutAttributesForElementsInRect(
    const ui::Rect& rect) const {
  auto attributes = ui::CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
  const double contentWidth = collectionView() ? collectionView()->bounds().size.width : 0;
  for (std::size_t i = 1; i < attributes.size(); ++i) {
    const ui::Rect& p = attributes[i - 1].frame;
    ui::Rect& f = attributes[i].frame;
    const double maxX = p.origin.x + p.size.width;
    // The comparison is strict, so an item that would end exactly at the content width keeps its
    // base position. No spare width is left in such a row.
    if (maxX + KWLPhotoUIMark::photoSpacing() + f.size.width < contentWidth) f.origin.x = maxX + KWLPhotoUIMark::photoSpacing();
  }
  return attributes;
}

std::optional<ui::CollectionViewLayoutAttributes> KWLPhotoCollectionFlowLayout::layoutAttributesForItem(
    ui::IndexPath path) const {
  auto attributes = ui::CollectionViewFlowLayout::layoutAttributesForItem(path);
  if (!attributes) return attributes;
  // The same packing as above, for one item: its place in its row decides its x.
  const double contentWidth = collectionView() ? collectionView()->bounds().size.width : 0;
  // The extra gap added to the width accounts for the last cell having none after it. For 96-point
  // cells in 390 points, 392 / 98 gives 4 per row, while 390 / 98 would give 3. Item 5 then has
  // column 5 % 4 = 1 and x = 98.
  const double w = attributes->frame.size.width, step = w + KWLPhotoUIMark::photoSpacing();
  // At least one per row, since the width is 0 without a collection view and the remainder below
  // must not divide by zero.
  const long perRow = std::max(1L, static_cast<long>(std::floor((contentWidth + KWLPhotoUIMark::photoSpacing()) / step)));
  attributes->frame.origin.x = static_cast<double>(path.row % perRow) * step;
  return attributes;
}

KWLPhotoCollectionViewCell::KWLPhotoCollectionViewCell(std::string reuseIdentifier)
    : ui::CollectionViewCell(std::move(reuseIdentifier)) {
  setBackgroundColor(ui::Color::blackColor());
  setClipsToBounds(true);
  imageView_ = std::make_shared<ui::ImageView>();
  imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  // Aspect fill makes non-square photos overflow their square, so the overflow has to be clipped.
  imageView_->setClipsToBounds(true);
  contentView().addSubview(imageView_);
}

// Built on first use and owned by the content view; the cell keeps only a weak reference. If the
// overlay is ever removed and released, the next call builds a new one. The flexible mask keeps it
// covering the cell on resize.
ui::View& KWLPhotoCollectionViewCell::highlightedView() {
  auto view = highlightedView_.lock();
  if (!view) {
    view = std::make_shared<ui::View>(contentView().bounds());
    view->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view->setHidden(true);
    contentView().addSubview(view);
    highlightedView_ = view;
  }
  return *view;
}

// Created lazily in the same way as the highlight overlay. The clear background leaves the photo
// visible inside the 2-point frame.
ui::View& KWLPhotoCollectionViewCell::borderView() {
  auto view = borderView_.lock();
  if (!view) {
    view = std::make_shared<ui::View>(contentView().bounds());
    view->setBackgroundColor(ui::Color::clearColor());
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view->layer().setBorderColor(KWLConfig::defaultTintColor());
    view->layer().setBorderWidth(2);
    view->setHidden(true);
    contentView().addSubview(view);
    borderView_ = view;
  }
  return *view;
}

void KWLPhotoCollectionViewCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  // The image view is created without a size, so it gets its frame here on each layout pass.
  imageView_->setFrame(contentView().bounds());
}

void KWLPhotoCollectionViewCell::setSelected(bool selected) {
  ui::CollectionViewCell::setSelected(selected);
  // Without the flag the border view isn't even created, because borderView() builds it on demand.
  if (bShowSlecteBorder_) borderView().setHidden(!selected);
}

void KWLPhotoCollectionViewCell::setHighlighted(bool highlighted) {
  ui::CollectionViewCell::setHighlighted(highlighted);
  highlightedView().setHidden(!highlighted);
}

KWLPhotoCollectionViewController::KWLPhotoCollectionViewController(std::shared_ptr<KWLPhotoCollectionFlowLayout> layout)
    : layout_(std::move(layout)) {}

KWLPhotoCollectionViewController::~KWLPhotoCollectionViewController() {
  // The cache is a shared instance, so this empties it for its other users as well, not just for
  // this grid.
  KWLPhotoCache::shareInstance().clearCache();
  if (collectionView_) {
    // The collection view is shared and may outlive the controller, so its links back are cut
    // first.
    collectionView_->setDataSource({});
    collectionView_->setDelegate({});
  }
}

ui::CollectionView& KWLPhotoCollectionViewController::collectionView() {
  loadViewIfNeeded();
  // Loading the view first guarantees that the pointer is set.
  return *collectionView_;
}

void KWLPhotoCollectionViewController::loadView() {
  collectionView_ = std::make_shared<ui::CollectionView>(ui::Screen::main().bounds(), layout_);
  // The collection view is itself the controller's root view, so its superview is whatever hosts
  // this screen.
  setView(collectionView_);
}

void KWLPhotoCollectionViewController::viewDidLoad() {
  selectedRow_ = -1;
  cellInteritem_ = cellLineSpace_ = KWLPhotoUIMark::photoSpacing();
  // Cell sizes are worked out once from the screen width and then returned unchanged by the sizing
  // callbacks.
  cellWidth_ = KWLPhotoUIMark::photoWidth();
  cellHeight_ = KWLPhotoUIMark::photoHeight();
  // Lets the last row scroll 44 points clear of the bottom edge.
  collectionView_->setContentInset({0, 0, 44, 0});
  collectionView_->setBackgroundColor(ui::Color::blackColor());
  collectionView_->registerCell(kCellIdentifier,
                                [](const std::string& id) { return std::make_shared<KWLPhotoCollectionViewCell>(id); });
  auto self = std::dynamic_pointer_cast<KWLPhotoCollectionViewController>(shared_from_this());
  collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
  collectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(self));
}

long KWLPhotoCollectionViewController::numberOfItems(ui::CollectionView&, long) {
  return static_cast<long>(allPhotos_.size());
}

std::shared_ptr<ui::CollectionViewCell> KWLPhotoCollectionViewController::cellForItem(ui::CollectionView& view,
                                                                                      ui::IndexPath path) {
  auto cell = std::static_pointer_cast<KWLPhotoCollectionViewCell>(view.dequeueReusableCell(kCellIdentifier, path));
  // Marks which row the cell currently stands for. Cells are reused, so a thumbnail asked for row
  // 3 may arrive when the cell already shows row 11; the tags then differ and the image is
  // dropped.
  cell->setTag(path.row);
  cell->setBShowSlecteBorder(defaultSelected_);
  // A row outside the current list gets a plain cell with no thumbnail request, avoiding an
  // out-of-range access.
  if (path.row < 0 || path.row >= static_cast<long>(allPhotos_.size())) return cell;
  std::weak_ptr<KWLPhotoCollectionViewCell> weak = cell;
  allPhotos_[static_cast<std::size_t>(path.row)]->photoAssetThumbnailSize(
      {cellWidth_, cellHeight_}, path.row, [weak](std::shared_ptr<const ui::Image> image, long tag) {
        // The cell is checked and changed on the main queue, whichever thread delivers the image.
        foundation::mainQueue().async([weak, image, tag] {
          auto cell = weak.lock();
          if (cell && image && cell->tag() == tag) cell->imageView().setImage(image);
        });
      });
  return cell;
}

void KWLPhotoCollectionViewController::reloadPhotos(std::vector<std::shared_ptr<KWLPhotoAsset>> photos) {
  // Must come before the selection below: viewDidLoad sets selectedRow_ to -1 and would wipe out
  // the 0 set here.
  loadViewIfNeeded();
  allPhotos_ = std::move(photos);
  if (defaultSelected_ && !allPhotos_.empty()) {
    selectedRow_ = 0;
    // The delegate hears of the first photo right away, before the grid has reloaded, so there is
    // no cell position to give and the frame is empty.
    if (auto d = selectDelegate_.lock()) d->photoCollectionSelectedPhoto(allPhotos_.front(), {});
  }
  std::weak_ptr<ui::CollectionView> weak = collectionView_;
  const bool any = !allPhotos_.empty();
  foundation::mainQueue().async([weak, any] {
    auto view = weak.lock();
    if (!view) return;
    view->reloadData();
    // Selection follows the reload so that item 0 exists in the grid. An empty album skips it.
    if (any) view->selectItem(ui::IndexPath::forItem(0, 0), false, ui::CollectionViewScrollPosition::None);
  });
}

void KWLPhotoCollectionViewController::didSelectItem(ui::CollectionView& view, ui::IndexPath path) {
  // With default selection on, tapping the chosen photo again is ignored. With it off, repeated
  // taps on one photo are each reported.
  if (defaultSelected_ && path.row == selectedRow_) return;
  if (path.row < 0 || path.row >= static_cast<long>(allPhotos_.size())) return;
  selectedRow_ = path.row;
  auto photo = allPhotos_[static_cast<std::size_t>(path.row)];
  auto d = selectDelegate_.lock();
  if (!d) return;
  ui::Rect frame;
  // Converts from scrolled content to the superview's coordinates. With the grid at the
  // superview's origin and scrolled by 300, a cell at content y 376 is reported at 76. Without
  // layout attributes the frame stays at its default.
  if (auto attributes = view.layoutAttributesForItem(path)) frame = view.convertRectToView(attributes->frame, view.superview());
  d->photoCollectionSelectedPhoto(photo, frame);
}

std::optional<ui::Size> KWLPhotoCollectionViewController::sizeForItem(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                      ui::IndexPath) {
  return ui::Size{cellWidth_, cellHeight_};
}
std::optional<ui::EdgeInsets> KWLPhotoCollectionViewController::insetForSection(ui::CollectionView&,
                                                                                ui::CollectionViewLayout&, long) {
  return ui::EdgeInsets{0, 0, 0, 0};
}
std::optional<double> KWLPhotoCollectionViewController::minimumLineSpacingForSection(ui::CollectionView&,
                                                                                    ui::CollectionViewLayout&, long) {
  return cellLineSpace_;
}
std::optional<double> KWLPhotoCollectionViewController::minimumInteritemSpacingForSection(ui::CollectionView&,
                                                                                         ui::CollectionViewLayout&,
                                                                                         long) {
  return cellInteritem_;
}

void KWLPhotoCollectionViewController::scrollViewWillBeginDragging(ui::ScrollView& view) {
  if (auto d = draggingDelegate_.lock()) d->photoCollectionBeginDragging(view.contentOffset());
}
void KWLPhotoCollectionViewController::scrollViewDidScroll(ui::ScrollView& view) {
  // Forwards whatever scrolling the view reports, without checking that a drag is in progress.
  if (auto d = draggingDelegate_.lock()) d->photoCollectionDragging(view.contentOffset());
}
void KWLPhotoCollectionViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) {
  // The deceleration flag is dropped, so the delegate can't tell whether the grid is still moving.
  if (auto d = draggingDelegate_.lock()) d->photoCollectionEndDragging();
}
