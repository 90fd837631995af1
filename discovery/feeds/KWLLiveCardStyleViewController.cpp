/*
 * Builds the grid in viewDidLoad from the shared card metrics and makes the controller its data
 * source and delegate through weak pointers. Settings made earlier are stored and applied once the
 * grid exists, so code that can run before loading must check collectionView_ or load the view
 * first.
 */
#include "discovery/feeds/KWLLiveCardStyleViewController.h"

#include "app/core/KWLLiveCardUIMark.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "discovery/cells/KWLLiveCardCell.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace {
constexpr const char* kCell = "liveCellID";
}  // namespace

KWLLiveCardStyleViewController::~KWLLiveCardStyleViewController() {
  // The grid is null when the view was never loaded.
  if (collectionView_) {
    collectionView_->setDataSource({});
    collectionView_->setDelegate({});
  }
}

void KWLLiveCardStyleViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  layout_ = std::make_shared<ui::CollectionViewFlowLayout>();
  layout_->setMinimumInteritemSpacing(KWLLiveCardUIMark::liveCellInterItemSpace());
  layout_->setMinimumLineSpacing(KWLLiveCardUIMark::liveCellLineSpace());
  layout_->setSectionInset(KWLLiveCardUIMark::collectionViewSectionInsets());
  layout_->setItemSize(KWLLiveCardUIMark::liveCellSize());
  const ui::Rect screen = ui::Screen::main().bounds();
  collectionView_ = std::make_shared<ui::CollectionView>(ui::Rect{0, 0, screen.width(), screen.height()}, layout_);
  collectionView_->setContentInset({64, 0, 49, 0});
  // Matches the top inset of 64: an offset of -64 puts the first content 64 points down, while 0
  // would start it under the bar.
  collectionView_->setContentOffset({0, -64});  // the grid starts below the navigation bar
  collectionView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  collectionView_->setAlwaysBounceVertical(true);
  collectionView_->setShowsVerticalScrollIndicator(false);
  collectionView_->setShowsHorizontalScrollIndicator(false);
  collectionView_->setBackgroundView(backgroundView());
  // Applies a flag that setScrollToTopEnabled may have stored before the grid existed.
  collectionView_->setScrollsToTop(scrollsToTop_);
  collectionView_->registerCellClass<KWLLiveCardCell>(kCell);
  collectionView_->setDataSource(weakAs<KWLLiveCardStyleViewController>());
  collectionView_->setDelegate(weakAs<KWLLiveCardStyleViewController>());
  view()->addSubview(collectionView_);
  std::weak_ptr<KWLLiveCardStyleViewController> weak = weakAs<KWLLiveCardStyleViewController>();
  // The handler holds the controller weakly; a strong pointer would form a cycle, as the
  // controller owns the grid.
  kwl_addGifRefreshHeaderWithHandler(*collectionView_, [weak] {
    if (auto self = weak.lock()) self->fetchLivesRefresh(true);
  });
}

void KWLLiveCardStyleViewController::fetchLivesRefresh(bool) {}

void KWLLiveCardStyleViewController::scrollToTop() {
  // Makes sure viewDidLoad has created the grid before it is dereferenced.
  loadViewIfNeeded();
  kwl_scrollToTopAnimated(*collectionView_, true);
}

void KWLLiveCardStyleViewController::setScrollToTopEnabled(bool enabled) {
  scrollsToTop_ = enabled;
  if (collectionView_) collectionView_->setScrollsToTop(enabled);
}

const std::shared_ptr<ui::View>& KWLLiveCardStyleViewController::backgroundView() {
  if (!backgroundView_) {
    backgroundView_ = std::make_shared<ui::View>(view()->bounds());
    backgroundView_->layer().setContents(ui::Image::named("bg-pattern"));
  }
  return backgroundView_;
}

std::shared_ptr<ui::CollectionViewCell> KWLLiveCardStyleViewController::cellForItem(ui::CollectionView& view,
                                                                                    ui::IndexPath path) {
  // Relies on the class registered under the same identifier in viewDidLoad. The cell is returned
  // without content, so a subclass that supplies items has to fill it.
  return view.dequeueReusableCell(kCell, path);
}
