#include "discovery/feeds/KWLLiveSecondaryHotViewController.h"

#include "app/core/KWLLiveCardUIMark.h"
#include "app/core/KWLShellHooks.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "discovery/cells/KWLLiveCardCell.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/feeds/KWLLiveHotViewModel.h"
#include "models/app/KWLBroadcast.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/RefreshComponent.h"
#include "platform/ui/Screen.h"

namespace {
constexpr const char* kCell = "liveHotCellID";
}  // namespace

KWLLiveSecondaryHotViewController::KWLLiveSecondaryHotViewController(std::shared_ptr<KWLLiveHotViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

KWLLiveSecondaryHotViewController::~KWLLiveSecondaryHotViewController() {
  for (auto& s : subscriptions_) {
    if (s) s->dispose();
  }
}

void KWLLiveSecondaryHotViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setMinimumInteritemSpacing(KWLLiveCardUIMark::liveCellInterItemSpace());
  layout->setMinimumLineSpacing(KWLLiveCardUIMark::liveCellLineSpace());
  layout->setSectionInset(KWLLiveCardUIMark::collectionViewSectionInsets());
  layout->setItemSize(KWLLiveCardUIMark::liveCellSize());
  const ui::Rect screen = ui::Screen::main().bounds();
  collectionView_ = std::make_shared<ui::CollectionView>(ui::Rect{0, 0, screen.width(), screen.height()}, layout);
  collectionView_->setContentInset({64, 0, 49, 0});
  collectionView_->setContentOffset({0, -64});  // the list starts below the navigation bar
  collectionView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  collectionView_->setAlwaysBounceVertical(true);
  collectionView_->setShowsVerticalScrollIndicator(false);
  collectionView_->setScrollsToTop(scrollsToTop_);
  collectionView_->registerCellClass<KWLLiveCardCell>(kCell);
  collectionView_->setDataSource(weakAs<KWLLiveSecondaryHotViewController>());
  collectionView_->setDelegate(weakAs<KWLLiveSecondaryHotViewController>());
  view()->addSubview(collectionView_);

  std::weak_ptr<KWLLiveSecondaryHotViewController> weak = weakAs<KWLLiveSecondaryHotViewController>();
  kwl_addGifRefreshHeaderWithHandler(*collectionView_, [weak] {
    if (auto self = weak.lock()) self->fetchLivesRefresh(true);
  });
  kwl_addLoadMoreFooterWithHandler(
      *collectionView_,
      [weak] {
        if (auto self = weak.lock()) self->fetchLivesRefresh(false);
      },
      viewModel_->loadFinishSignal());
  subscriptions_.push_back(viewModel_->reloadSubject().subscribe([weak](const KWLLiveReload& value) {
    auto self = weak.lock();
    if (!self) return;
    kwl_refreshHeaderEndRefreshing(*self->collectionView_);
    if (value.isError()) return;
    self->collectionView_->reloadData();
    self->hasLoadData_ = true;
  }));
  viewModel_->setActive(true);
}

void KWLLiveSecondaryHotViewController::fetchLivesRefresh(bool refresh) { viewModel_->fetchLivesRefresh(refresh); }

void KWLLiveSecondaryHotViewController::setScrollToTopEnabled(bool enabled) {
  scrollsToTop_ = enabled;
  if (collectionView_) collectionView_->setScrollsToTop(enabled);
}

void KWLLiveSecondaryHotViewController::scrollToTop() {
  loadViewIfNeeded();
  kwl_scrollToTopAnimated(*collectionView_, true);
  const double y = collectionView_->contentOffset().y;
  std::weak_ptr<KWLLiveSecondaryHotViewController> weak = weakAs<KWLLiveSecondaryHotViewController>();
  foundation::after(foundation::seconds(y == -64 ? 0.0 : 0.3), [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto header = self->collectionView_->refreshHeader()) header->beginRefreshing();
  });
}

void KWLLiveSecondaryHotViewController::showBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  KWLShellHooks::showPlayerViewControllerWithBroadcast(broadcast, kLoopType);
}

long KWLLiveSecondaryHotViewController::numberOfItems(ui::CollectionView&, long) {
  return viewModel_->numberOfItemsAtInSection(0);
}

std::shared_ptr<ui::CollectionViewCell> KWLLiveSecondaryHotViewController::cellForItem(ui::CollectionView& view,
                                                                                        ui::IndexPath path) {
  auto cell = view.dequeueReusableCell(kCell, path);
  if (auto card = std::dynamic_pointer_cast<KWLLiveCardCell>(cell)) {
    card->setViewModel(viewModel_->liveCellViewModelForPrimaryAtSection(path.row));
  }
  return cell;
}

void KWLLiveSecondaryHotViewController::didSelectItem(ui::CollectionView&, ui::IndexPath path) {
  auto row = viewModel_->liveCellViewModelAtIndex(path.row);
  if (row && row->live()) showBroadcast(row->live());
}

void KWLLiveSecondaryHotViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  if (hasLoadData_) bars_.scrolled(scrollView);
}

void KWLLiveSecondaryHotViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
  if (hasLoadData_) bars_.stoppedScrolling(scrollView);
}

void KWLLiveSecondaryHotViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  if (hasLoadData_) bars_.stoppedScrolling(scrollView);
}

void KWLLiveSecondaryHotViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  bars_.show(collectionView_.get());
}
