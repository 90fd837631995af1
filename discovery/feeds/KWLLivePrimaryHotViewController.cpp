/*
 * Drives a table from the view model in two modes, popular and recommended. A pull or a back-bar
 * tap sets the mode flags, the timer keeps them, and the resulting fetch reports through the
 * reload subject, which ends the header's spinner and reloads the table. The row callbacks then
 * read cellRefreshed_ (the mode), refreshed_ (a pull whose tip is still due) and tipStr_ (the last
 * result), so these must be set before the reload. Stored callbacks hold the page weakly, so the
 * page must already be owned by a shared_ptr when viewDidLoad runs.
 */
#include "discovery/feeds/KWLLivePrimaryHotViewController.h"

#include <algorithm>

#include "app/core/KWLShellHooks.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "discovery/banners/KWLLiveFollowingBannerView.h"
#include "models/discovery/KWLBannerModel.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/cells/KWLPrimaryLiveHotCell.h"
#include "discovery/cells/KWLPrimarySectionHeader.h"
#include "discovery/feeds/KWLLiveHotViewModel.h"
#include "discovery/feeds/KWLLiveRecommendDesTableViewCell.h"
#include "discovery/labels/KWLLiveLabelCell.h"
#include "discovery/labels/KWLLiveLabelViewController.h"
#include "models/app/KWLBroadcast.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace {
constexpr double kRefreshSeconds = 300;
constexpr double kHeaderHeight = 58;
// Practically invisible yet above zero, because UIKit-style grouped tables can take a zero header
// height as a request for the default gap.
constexpr double kNoHeight = 0.00001;
}  // namespace

KWLLivePrimaryHotViewController::KWLLivePrimaryHotViewController(std::shared_ptr<KWLLiveHotViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

KWLLivePrimaryHotViewController::~KWLLivePrimaryHotViewController() {
  // The timer and the subscriptions are ended here because their sources can outlive the page; the
  // shared banner model does.
  stopAutoRefresh();
  for (auto& s : subscriptions_) {
    if (s) s->dispose();
  }
}

void KWLLivePrimaryHotViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  const ui::Rect screen = ui::Screen::main().bounds();
  tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, screen.width(), screen.height()}, ui::TableViewStyle::Grouped);
  // With a top inset of 64, offset -64 is the resting top of the list, the value scrollToTop()
  // compares with. Change the two together.
  tableView_->setContentInset({64, 0, 49, 0});
  tableView_->setContentOffset({0, -64});  // the list starts below the navigation bar
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  // The page owns the table, so the table gets weak references back; strong ones would form a
  // cycle and keep both alive.
  tableView_->setDataSource(weakAs<KWLLivePrimaryHotViewController>());
  tableView_->setDelegate(weakAs<KWLLivePrimaryHotViewController>());
  tableView_->setScrollsToTop(scrollsToTop_);
  view()->addSubview(tableView_);

  std::weak_ptr<KWLLivePrimaryHotViewController> weak = weakAs<KWLLivePrimaryHotViewController>();
  kwl_addGifRefreshHeaderWithHandler(*tableView_, [weak] {
    if (auto self = weak.lock()) self->pullHandler();
  });
  kwl_addLoadMoreFooterWithHandler(
      *tableView_,
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The next page must come from the same feed as the rows above it, so the current mode
        // picks the command. False asks for more rows, where the pull and the timer pass true.
        if (self->cellRefreshed_) self->viewModel_->fetchLivesRecommendRefresh(false);
        else self->viewModel_->fetchLivesPopularRefresh(false);
      },
      viewModel_->loadFinishSignal());
  // After the refresh furniture: the table keeps its rows just above the view at index 0.
  auto background = std::make_shared<ui::View>(view()->bounds());
  background->layer().setContents(ui::Image::named("bg-pattern"));
  tableView_->setBackgroundView(background);
  // Subscribe first, then activate, so that nothing the view model emits on activation is missed.
  bindViewModel();
  viewModel_->setActive(true);

  auto& center = foundation::NotificationCenter::defaultCenter();
  // Returning to the foreground restarts the timer, which also refreshes at once; going to the
  // background stops it, so no ticks fetch while the app is hidden.
  observers_.push_back(center.addObserver(ui::kApplicationDidBecomeActiveNotification, [weak](auto&) {
    if (auto self = weak.lock()) self->startAutoRefresh();
  }));
  observers_.push_back(center.addObserver(ui::kApplicationDidEnterBackgroundNotification, [weak](auto&) {
    if (auto self = weak.lock()) self->stopAutoRefresh();
  }));
}

void KWLLivePrimaryHotViewController::bindViewModel() {
  std::weak_ptr<KWLLivePrimaryHotViewController> weak = weakAs<KWLLivePrimaryHotViewController>();
  subscriptions_.push_back(viewModel_->reloadSubject().subscribe([weak](const KWLLiveReload& value) {
    auto self = weak.lock();
    if (!self) return;
    // This comes before the error check so that a failed fetch also stops the spinner.
    kwl_refreshHeaderEndRefreshing(*self->tableView_);
    // Stored before reloadData(), since cellForRow() reads the tip from it.
    self->tipStr_ = value;
    if (value.isError()) {
      // No tip will show for a failure: the mode's pull is over.
      self->refreshed_ = false;
      // The rows already shown stay, and hasLoadData_ keeps its value.
      return;
    }
    self->tableView_->reloadData();
    self->hasLoadData_ = true;
  }));
  subscriptions_.push_back(KWLBannerModel::shareInstance().bannerHotSignal().subscribe(
      [weak](const KWLBannerModel::Banners& banners) {
        auto self = weak.lock();
        if (!self) return;
        // An empty list keeps a pager already shown.
        if (banners.empty()) return;
        const double w = ui::Screen::main().bounds().width();
        // The pager keeps a 375 to 120 shape: a 375-point screen gives a height of 120, a
        // 750-point one 240. Each non-empty list builds a new pager that replaces the old one as
        // table header.
        self->bannerView_ = KWLLiveFollowingBannerView::make({0, 0, w, w / 375 * 120});
        self->bannerView_->setSkipViewController(self->weakAs<ui::ViewController>());
        self->bannerView_->bannerViewInfo(banners);
        self->tableView_->setTableHeaderView(self->bannerView_);
        self->tableView_->reloadData();
      }));
}

// Handles the refresh header's callback for both kinds of pull. By default it enters the
// recommended mode; a request left by BackToAllLiveBroadcast() turns that into a popular refresh.
void KWLLivePrimaryHotViewController::pullHandler() {
  cellRefreshed_ = true;
  refreshed_ = true;
  // The request is used up here, so the next pull goes to the recommended mode again. refreshed_
  // stays true on this path, but no tip appears because cellRefreshed_ is false.
  if (showRefreshHeader_) {
    cellRefreshed_ = false;
    viewModel_->fetchLivesPopularRefresh(true);
    showRefreshHeader_ = false;
    return;
  }
  // No direct fetch is needed: starting the timer fires it once, and that tick reads the
  // cellRefreshed_ just set. It also restarts the 300 s wait, so no tick follows closely on a
  // pull.
  startAutoRefresh();
}

// Does not fetch by itself. It leaves showRefreshHeader_ as a note and starts the header, whose
// handler, pullHandler(), then loads the popular list. The flag must be set before
// beginRefreshing(), or the handler would choose the recommended mode.
void KWLLivePrimaryHotViewController::BackToAllLiveBroadcast() {
  cellRefreshed_ = false;
  refreshed_ = false;
  showRefreshHeader_ = true;
  if (auto header = tableView_->refreshHeader()) header->beginRefreshing();
}

void KWLLivePrimaryHotViewController::startAutoRefresh() {
  // Drops the earlier timer first, so repeated calls never leave two running.
  stopAutoRefresh();
  std::weak_ptr<KWLLivePrimaryHotViewController> weak = weakAs<KWLLivePrimaryHotViewController>();
  autoRefreshTimer_ = foundation::Timer::scheduledSeconds(kRefreshSeconds, true, [weak](foundation::Timer&) {
    if (auto self = weak.lock()) self->autoRefresh();
  });
  // Ticks at once instead of waiting the first 300 s.
  autoRefreshTimer_->fire();
  bars_.show(tableView_.get());
}

void KWLLivePrimaryHotViewController::stopAutoRefresh() {
  // Works with no timer or one already invalidated, so callers need not check.
  if (autoRefreshTimer_ && autoRefreshTimer_->isValid()) autoRefreshTimer_->invalidate();
  autoRefreshTimer_.reset();
}

bool KWLLivePrimaryHotViewController::isAutoRefreshing() const {
  return autoRefreshTimer_ && autoRefreshTimer_->isValid();
}

void KWLLivePrimaryHotViewController::autoRefresh() {
  auto header = std::dynamic_pointer_cast<ui::RefreshHeader>(tableView_->refreshHeader());
  const auto last = header ? header->lastUpdatedTime() : std::nullopt;
  const auto now = foundation::Clock::current().wallNow();
  if (last && foundation::toUnixSeconds(*last) - foundation::toUnixSeconds(now) > kRefreshSeconds) return;
  // True asks for a refresh of whichever feed is on screen; the timer never changes the mode.
  if (cellRefreshed_) viewModel_->fetchLivesRecommendRefresh(true);
  else viewModel_->fetchLivesPopularRefresh(true);
}

void KWLLivePrimaryHotViewController::setScrollToTopEnabled(bool enabled) {
  // A page not shown yet keeps the flag; its list takes it when it is made.
  scrollsToTop_ = enabled;
  if (tableView_) tableView_->setScrollsToTop(enabled);
}

void KWLLivePrimaryHotViewController::scrollToTop() {
  // tableView_ is created in viewDidLoad(), so the view must be loaded before the dereference
  // below.
  loadViewIfNeeded();
  kwl_scrollToTopAnimated(*tableView_, true);
  const double y = tableView_->contentOffset().y;
  std::weak_ptr<KWLLivePrimaryHotViewController> weak = weakAs<KWLLivePrimaryHotViewController>();
  // At the resting offset of -64 the delay is zero; at any other, such as 200, the refresh waits
  // 0.3 s to give the scroll time to run. The page may be gone by then, hence the weak reference.
  foundation::after(foundation::seconds(y == -64 ? 0.0 : 0.3), [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto header = self->tableView_->refreshHeader()) header->beginRefreshing();
  });
}

void KWLLivePrimaryHotViewController::showBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  KWLShellHooks::showPlayerViewControllerWithBroadcast(broadcast, kLoopType);
}

void KWLLivePrimaryHotViewController::openLabel(const std::shared_ptr<KWLTag>& tag) {
  if (!tag || !navigationController()) return;
  auto screen = std::make_shared<KWLLiveLabelViewController>(KWLLiveLabelViewModel::create(tag));
  screen->setHidesBottomBarWhenPushed(true);
  navigationController()->pushViewController(screen, true);
}

// Each row of the list is its own section with a single cell, which lets every broadcast have its
// own header. Section numbers are therefore row indexes in the view model.
long KWLLivePrimaryHotViewController::numberOfSections(ui::TableView&) { return viewModel_->numberOfLives(); }

// Tests the row kinds in a fixed order: labels, then the back bar, then a live card.
// heightForRow() uses the same order and must stay in step, or a cell would get another kind's
// height.
std::shared_ptr<ui::TableViewCell> KWLLivePrimaryHotViewController::cellForRow(ui::TableView& table,
                                                                                ui::IndexPath path) {
  auto row = viewModel_->liveCellViewModelForPrimaryAtSection(path.section);
  // The row is null when the index has no row or the row is of another type; the table still needs
  // a cell, so it gets an empty one.
  if (!row) return std::make_shared<ui::TableViewCell>();
  std::weak_ptr<KWLLivePrimaryHotViewController> weak = weakAs<KWLLivePrimaryHotViewController>();
  if (!row->modelArray().empty()) {
    auto cell = std::make_shared<KWLLiveLabelCell>();
    cell->updateWithArray(row->modelArray(), [weak](const std::shared_ptr<KWLTag>& tag) {
      if (auto self = weak.lock()) self->openLabel(tag);
    });
    return cell;
  }
  if (row->showRecommendOrBackCell()) {
    auto cell = std::dynamic_pointer_cast<KWLLiveRecommendDesTableViewCell>(
        table.dequeueReusableCell(KWLLiveRecommendDesTableViewCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<KWLLiveRecommendDesTableViewCell>();
    cell->setButtonAction([weak] {
      if (auto self = weak.lock()) self->BackToAllLiveBroadcast();
    });
    // The tip shows only while a recommended pull is pending and the last result carried text. The
    // toast's callback clears refreshed_; until then a bar cell rebuilt by scrolling or a reload
    // shows the tip again.
    if (refreshed_) {
      const std::string tip = tipStr_.kind == KWLLiveReload::Kind::tip ? tipStr_.tip : std::string();
      if (cellRefreshed_ && !tip.empty()) {
        cell->showToastMessage(tip, true, [weak] {
          if (auto self = weak.lock()) self->refreshed_ = false;
        });
      }
    }
    return cell;
  }
  auto cell = KWLPrimaryLiveHotCell::cellForTableView(table);
  cell->setViewModel(row);
  return cell;
}

std::optional<double> KWLLivePrimaryHotViewController::heightForRow(ui::TableView&, ui::IndexPath path) {
  auto row = viewModel_->liveCellViewModelForPrimaryAtSection(path.section);
  if (!row) return 0.0;
  if (!row->modelArray().empty()) return KWLLiveLabelCell::cellHeightWithArray(row->modelArray());
  // The bar's row stays in the list in both modes. In the popular mode it is hidden by a height of
  // 0, in the recommended mode it takes 30.
  if (row->showRecommendOrBackCell()) return cellRefreshed_ ? 30.0 : 0.0;
  return KWLPrimaryLiveHotCell::cellHeightWithViewModel(*row);
}

std::optional<double> KWLLivePrimaryHotViewController::heightForHeader(ui::TableView&, long section) {
  auto row = viewModel_->liveCellViewModelForPrimaryAtSection(section);
  // Only rows with a broadcast have a header. viewForHeader() makes the same test, so reserved
  // space and header view go together.
  if (!row || !row->live()) return kNoHeight;
  return kHeaderHeight;
}

std::shared_ptr<ui::View> KWLLivePrimaryHotViewController::viewForHeader(ui::TableView&, long section) {
  auto row = viewModel_->liveCellViewModelForPrimaryAtSection(section);
  if (!row || !row->live()) return nullptr;
  auto header = KWLPrimarySectionHeader::primarySectionHeader();
  header->setFrame({0, 0, ui::Screen::main().bounds().width(), 54});
  header->setupHeaderWithViewModel(row);
  return header;
}

bool KWLLivePrimaryHotViewController::shouldHighlightRow(ui::TableView&, ui::IndexPath path) {
  auto row = viewModel_->liveCellViewModelForPrimaryAtSection(path.section);
  // Rows without a broadcast do not light up when touched; didSelectRow() ignores them by the same
  // test.
  return row && row->live();
}

void KWLLivePrimaryHotViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  auto row = viewModel_->liveCellViewModelForPrimaryAtSection(path.section);
  if (row && row->live()) showBroadcast(row->live());
  // Runs for every row, so no selection is left behind when nothing opens.
  table.deselectRow(path, true);
}

void KWLLivePrimaryHotViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // Until a first successful load, scrolling does not reach the bars, so movement of a still empty
  // list leaves them alone. The two callbacks below hold to the same rule.
  if (hasLoadData_) bars_.scrolled(scrollView);
}

void KWLLivePrimaryHotViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
  if (hasLoadData_) bars_.stoppedScrolling(scrollView);
}

void KWLLivePrimaryHotViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  if (hasLoadData_) bars_.stoppedScrolling(scrollView);
}

void KWLLivePrimaryHotViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  // The bars are tied to this list on every appearance and parked in viewDidDisappear(), so the
  // two calls must stay paired.
  bars_.show(tableView_.get());
}

void KWLLivePrimaryHotViewController::viewDidDisappear(bool animated) {
  KWLBaseViewController::viewDidDisappear(animated);
  bars_.park();
}

void KWLLivePrimaryHotViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  if (!bannerView_) return;
  const ui::Rect screen = ui::Screen::main().bounds();
  // The shorter side is used, so rotation does not enlarge the pager: a screen of 667 by 375 still
  // gives 375 by 120.
  const double w = std::min(screen.width(), screen.height());
  bannerView_->setFrame({0, 0, w, w / 375 * 120});
}
