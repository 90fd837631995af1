/*
 * Shows the recent broadcasts in a collection view and keeps them fresh. Pulls, timer ticks and
 * the footer all end in fetchLivesRefresh(), and results return through the view model's reload
 * subject, which reloads the grid. Banners arrive separately from the shared banner model, pass
 * through the view model and appear as the header of section 0. Blank-view changes come on a third
 * signal. Stored callbacks hold the page weakly, so the page must already be owned by a shared_ptr
 * when viewDidLoad runs.
 */
#include "discovery/feeds/KWLLiveRecentViewController.h"

#include "app/core/KWLLivePhotoFollowingUIMark.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "discovery/banners/KWLHomeCollectionBannerView.h"
#include "discovery/banners/KWLLiveFollowingBannerView.h"
#include "discovery/feeds/KWLBlankView.h"
#include "models/discovery/KWLBannerModel.h"
#include "discovery/cells/KWLLiveRecentCell.h"
#include "discovery/cells/KWLLiveRecentCellViewModel.h"
#include "discovery/feeds/KWLLiveRecentViewModel.h"
#include "models/app/KWLBroadcast.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"

namespace {
constexpr double kRefreshSeconds = 300;
// Registration and dequeuing must use the same identifiers, so both take them from these
// constants.
constexpr const char* kCell = "liveRecentCellID";
constexpr const char* kHeader = "liveRecentHeadCellID";

}  // namespace

KWLLiveRecentViewController::KWLLiveRecentViewController(std::shared_ptr<KWLLiveRecentViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

KWLLiveRecentViewController::~KWLLiveRecentViewController() {
  // Ends the timer and the subscriptions with the page, since the shared banner model lives on and
  // would otherwise keep its subscription.
  stopAutoRefresh();
  for (auto& s : subscriptions_) {
    if (s) s->dispose();
  }
}

void KWLLiveRecentViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("最近的直播"));
  // Kept as a member because refreshBanner() later changes the header size on this same layout
  // object.
  layout_ = std::make_shared<ui::CollectionViewFlowLayout>();
  auto& layout = layout_;
  layout->setMinimumInteritemSpacing(KWLLivePhotoFollowingUIMark::liveCellInterItemSpace());
  layout->setMinimumLineSpacing(KWLLivePhotoFollowingUIMark::liveCellLineSpace());
  layout->setSectionInset({5, 0, 5, 0});
  layout->setItemSize(KWLLivePhotoFollowingUIMark::liveCellSize());
  const ui::Rect screen = ui::Screen::main().bounds();
  collectionView_ = std::make_shared<ui::CollectionView>(ui::Rect{0, 0, screen.width(), screen.height()}, layout);
  // The top inset of 64 makes -64 the resting offset, which scrollToTop() tests for; the values
  // belong together.
  collectionView_->setContentInset({64, 0, 49, 0});
  collectionView_->setContentOffset({0, -64});  // the list starts below the navigation bar
  collectionView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  collectionView_->setAlwaysBounceVertical(true);
  collectionView_->setShowsVerticalScrollIndicator(false);
  collectionView_->registerCellClass<KWLLiveRecentCell>(kCell);
  collectionView_->registerSupplementaryView(ui::kCollectionElementKindSectionHeader, kHeader,
                                             [](const std::string& id) {
                                               return std::make_shared<KWLHomeCollectionBannerView>(id);
                                             });
  // Weak references, because the page owns the collection view and strong ones would keep both
  // alive.
  collectionView_->setDataSource(weakAs<KWLLiveRecentViewController>());
  collectionView_->setDelegate(weakAs<KWLLiveRecentViewController>());
  // Applies a flag that may have been set before the list existed.
  collectionView_->setScrollsToTop(scrollsToTop_);
  view()->addSubview(collectionView_);

  std::weak_ptr<KWLLiveRecentViewController> weak = weakAs<KWLLiveRecentViewController>();
  kwl_addLoadMoreFooterWithHandler(
      *collectionView_,
      [weak] {
        if (auto self = weak.lock()) self->fetchLivesRefresh(false);
      },
      viewModel_->loadFinishSignal());
  // One refresh per pull: the timer's immediate tick is that refresh.
  kwl_addGifRefreshHeaderWithHandler(*collectionView_, [weak] {
    if (auto self = weak.lock()) self->startAutoRefresh();
  });
  // The change reaches the page 0.1 s after it is signalled, so the page may be gone by then and
  // the weak reference is checked.
  subscriptions_.push_back(viewModel_->showBlankViewSignal().delay(0.1).subscribe([weak](const bool& show) {
    if (auto self = weak.lock()) self->showBlankView(show);
  }));
  subscriptions_.push_back(viewModel_->reloadSubject().subscribe([weak](const KWLLiveReload& value) {
    auto self = weak.lock();
    if (!self) return;
    // Done before the error check so that the spinner stops after a failure too. An error then
    // leaves the shown items and hasLoadData_ as they were.
    kwl_refreshHeaderEndRefreshing(*self->collectionView_);
    if (value.isError()) return;
    self->collectionView_->reloadData();
    self->hasLoadData_ = true;
  }));
  subscriptions_.push_back(
      KWLBannerModel::shareInstance().bannerRecentSignal().subscribe([weak](const KWLBannerModel::Banners& banners) {
        auto self = weak.lock();
        if (!self) return;
        // Must come before refreshBanner(), which reads the banners back from the view model to
        // size the header. An empty list is passed on as well, and that removes the header.
        self->viewModel_->setBannerInfoArray(banners);
        self->refreshBanner();
      }));
  // Activated last, when the subscriptions above are ready for whatever this emits.
  viewModel_->setActive(true);

  auto& center = foundation::NotificationCenter::defaultCenter();
  // Coming to the foreground refreshes at once and restarts the timer; the background observer
  // stops it, so the hidden app does not keep polling.
  observers_.push_back(center.addObserver(ui::kApplicationDidBecomeActiveNotification, [weak](auto&) {
    if (auto self = weak.lock()) self->startAutoRefresh();
  }));
  observers_.push_back(center.addObserver(ui::kApplicationDidEnterBackgroundNotification, [weak](auto&) {
    if (auto self = weak.lock()) self->stopAutoRefresh();
  }));
}

void KWLLiveRecentViewController::fetchLivesRefresh(bool refresh) { viewModel_->fetchLivesRefresh(refresh); }

void KWLLiveRecentViewController::refreshBanner() {
  const double width = ui::Screen::main().bounds().width();
  // The height follows the width: 375 points wide gives 93.75 high, 320 gives 80. With no banners
  // the zero size takes the header away, and the reload makes the grid ask for its header and
  // items again.
  layout_->setHeaderReferenceSize(viewModel_->bannerArray().empty() ? ui::Size{0, 0} : ui::Size{width, width * 0.25});
  collectionView_->reloadData();
}

std::shared_ptr<ui::CollectionReusableView> KWLLiveRecentViewController::viewForSupplementaryElement(
    ui::CollectionView& view, const std::string& kind, ui::IndexPath path) {
  // Only the header of section 0 is served; other kinds and sections get null.
  if (kind != ui::kCollectionElementKindSectionHeader || path.section != 0) return nullptr;
  auto header = std::dynamic_pointer_cast<KWLHomeCollectionBannerView>(
      view.dequeueReusableSupplementaryView(kind, kHeader, path));
  if (!header) return nullptr;
  // Filled on every request, since a dequeued header may be a reused one holding earlier banners.
  header->bannerInfo(viewModel_->bannerArray());
  header->bannerView().setSkipViewController(weakAs<ui::ViewController>());
  // Remembers the header served last. It is not cleared when the banners go away, so bannerView()
  // being non-null does not prove that a header is on screen.
  bannerView_ = header;
  return header;
}

void KWLLiveRecentViewController::startAutoRefresh() {
  // Removes the running timer first, so a pull or a return to the foreground replaces it instead
  // of adding a second.
  stopAutoRefresh();
  std::weak_ptr<KWLLiveRecentViewController> weak = weakAs<KWLLiveRecentViewController>();
  autoRefreshTimer_ = foundation::Timer::scheduledSeconds(kRefreshSeconds, true, [weak](foundation::Timer&) {
    if (auto self = weak.lock()) self->autoRefresh();
  });
  // The immediate tick calls autoRefresh() without waiting 300 s, and the pull handler counts on
  // it as its only refresh.
  autoRefreshTimer_->fire();
  bars_.show(collectionView_.get());
}

void KWLLiveRecentViewController::stopAutoRefresh() {
  // Can be called repeatedly or before any start; the pointer is reset so isAutoRefreshing() then
  // answers false.
  if (autoRefreshTimer_ && autoRefreshTimer_->isValid()) autoRefreshTimer_->invalidate();
  autoRefreshTimer_.reset();
}

bool KWLLiveRecentViewController::isAutoRefreshing() const {
  return autoRefreshTimer_ && autoRefreshTimer_->isValid();
}

void KWLLiveRecentViewController::autoRefresh() {
  auto header = std::dynamic_pointer_cast<ui::RefreshHeader>(collectionView_->refreshHeader());
  const auto last = header ? header->lastUpdatedTime() : std::nullopt;
  const auto now = foundation::Clock::current().wallNow();
  if (last && foundation::toUnixSeconds(*last) - foundation::toUnixSeconds(now) > kRefreshSeconds) return;
  // True marks a refresh, unlike the footer's false, which asks for more items.
  fetchLivesRefresh(true);
}

void KWLLiveRecentViewController::setScrollToTopEnabled(bool enabled) {
  // A page not shown yet keeps the flag; its list takes it when it is made.
  scrollsToTop_ = enabled;
  if (collectionView_) collectionView_->setScrollsToTop(enabled);
}

void KWLLiveRecentViewController::scrollToTop() {
  // collectionView_ is null until viewDidLoad() has run, and the next line dereferences it.
  loadViewIfNeeded();
  kwl_scrollToTopAnimated(*collectionView_, true);
  const double y = collectionView_->contentOffset().y;
  std::weak_ptr<KWLLiveRecentViewController> weak = weakAs<KWLLiveRecentViewController>();
  // Starts the refresh without delay when the list rests at -64. From elsewhere, such as offset
  // 300, it waits 0.3 s to leave time for the scroll.
  foundation::after(foundation::seconds(y == -64 ? 0.0 : 0.3), [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto header = self->collectionView_->refreshHeader()) header->beginRefreshing();
  });
}

void KWLLiveRecentViewController::showBlankView(bool show) {
  // Built on the first signal, even one that says hide, and reused afterwards. As a subview of the
  // collection view it scrolls with the content.
  if (!blankView_) {
    blankView_ = std::make_shared<KWLBlankView>(ui::Rect{0, 0, ui::Screen::main().bounds().width(), 300});
    collectionView_->addSubview(blankView_);
  }
  blankView_->setHidden(!show);
}

void KWLLiveRecentViewController::showBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  KWLShellHooks::showPlayerViewControllerWithBroadcast(broadcast, kLoopType);
}

long KWLLiveRecentViewController::numberOfItems(ui::CollectionView&, long) { return viewModel_->numberOfLives(); }

std::shared_ptr<ui::CollectionViewCell> KWLLiveRecentViewController::cellForItem(ui::CollectionView& view,
                                                                                  ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<KWLLiveRecentCell>(view.dequeueReusableCell(kCell, path));
  if (!cell) return view.dequeueReusableCell(kCell, path);
  // The cast gives null if the row is missing or of another type, and the cell is then handed null
  // in place of its earlier row.
  cell->setViewModel(std::dynamic_pointer_cast<KWLLiveRecentCellViewModel>(viewModel_->liveCellViewModelAtIndex(path.row)));
  return cell;
}

void KWLLiveRecentViewController::didSelectItem(ui::CollectionView&, ui::IndexPath path) {
  auto row = viewModel_->liveCellViewModelAtIndex(path.row);
  // An index without a row, or a row without a broadcast, is ignored.
  if (row && row->live()) showBroadcast(row->live());
}

void KWLLiveRecentViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // The bars ignore scrolling until one load has succeeded, so they stay put over a grid that has
  // never been filled. Both end-of-scroll callbacks follow the same rule.
  if (hasLoadData_) bars_.scrolled(scrollView);
}

void KWLLiveRecentViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
  if (hasLoadData_) bars_.stoppedScrolling(scrollView);
}

void KWLLiveRecentViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  if (hasLoadData_) bars_.stoppedScrolling(scrollView);
}

void KWLLiveRecentViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  // Hands the bars this page's list each time it appears; viewDidDisappear() parks them again.
  bars_.show(collectionView_.get());
}

void KWLLiveRecentViewController::viewDidDisappear(bool animated) {
  KWLBaseViewController::viewDidDisappear(animated);
  bars_.park();
}
