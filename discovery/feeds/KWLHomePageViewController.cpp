#include "discovery/feeds/KWLHomePageViewController.h"

#include <algorithm>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "discovery/banners/KWLLiveFollowingBannerView.h"
#include "discovery/cells/KWLHomePageLiveFooterCell.h"
#include "discovery/cells/KWLHomePageLiveHeaderCell.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/cells/KWLPrimaryLiveHotCell.h"
#include "discovery/cells/KWLPrimarySectionHeader.h"
#include "discovery/feeds/KWLHomePageViewModel.h"
#include "models/app/KWLBroadcast.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace {
constexpr double kRefreshSeconds = 300;
constexpr const char* kHeaderCell = "KWLHomePageLiveHeaderCell";
constexpr const char* kFooterCell = "KWLHomePageLiveFooterCell";
}  // namespace

KWLHomePageViewController::KWLHomePageViewController(std::shared_ptr<KWLHomePageViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

KWLHomePageViewController::~KWLHomePageViewController() {
  stopAutoRefresh();
  for (auto& s : subscriptions_) {
    if (s) s->dispose();
  }
}

void KWLHomePageViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  const ui::Rect screen = ui::Screen::main().bounds();
  tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, screen.width(), screen.height()}, ui::TableViewStyle::Grouped);
  tableView_->setContentInset({64, 0, 49, 0});
  tableView_->setContentOffset({0, -64});  // the list starts below the navigation bar
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  tableView_->registerCell(kHeaderCell,
                           [](const std::string& id) { return std::make_shared<KWLHomePageLiveHeaderCell>(id); });
  tableView_->registerCell(kFooterCell,
                           [](const std::string& id) { return std::make_shared<KWLHomePageLiveFooterCell>(id); });
  tableView_->setDataSource(weakAs<KWLHomePageViewController>());
  tableView_->setDelegate(weakAs<KWLHomePageViewController>());
  tableView_->setScrollsToTop(scrollsToTop_);
  view()->addSubview(tableView_);

  std::weak_ptr<KWLHomePageViewController> weak = weakAs<KWLHomePageViewController>();
  kwl_addGifRefreshHeaderWithHandler(*tableView_, [weak] {
    if (auto self = weak.lock()) self->startAutoRefresh();
  });
  kwl_addLoadMoreFooterWithHandler(
      *tableView_,
      [weak] {
        if (auto self = weak.lock()) self->viewModel_->fetchLivesWithRefresh(false);
      },
      viewModel_->loadFinishSignal());
  subscriptions_.push_back(viewModel_->reloadSubject().subscribe([weak](const KWLFollowReload& value) {
    auto self = weak.lock();
    if (!self) return;
    if (value.kind == KWLFollowReload::Kind::fetched) kwl_refreshHeaderEndRefreshing(*self->tableView_);
    if (value.error) return;
    self->tableView_->reloadData();
    self->hasLoadData_ = true;
  }));
  subscriptions_.push_back(viewModel_->bannerInfoArraySignal().subscribe([weak](const auto& banners) {
    auto self = weak.lock();
    if (!self || banners.empty()) return;  // none: the pager shown stays
    self->setupHeaderView();
    self->tableView_->reloadData();
  }));
  viewModel_->setActive(true);

  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(ui::kApplicationDidBecomeActiveNotification, [weak](auto&) {
    if (auto self = weak.lock()) self->startAutoRefresh();
  }));
  observers_.push_back(center.addObserver(ui::kApplicationDidEnterBackgroundNotification, [weak](auto&) {
    if (auto self = weak.lock()) self->stopAutoRefresh();
  }));
}

void KWLHomePageViewController::setupHeaderView() {
  const double width = ui::Screen::main().bounds().width();
  bannerView_ = KWLLiveFollowingBannerView::make({0, 0, width, width * 120 / 375});
  bannerView_->setSkipViewController(weakAs<ui::ViewController>());
  tableView_->setTableHeaderView(bannerView_);
  bannerView_->bannerViewInfo(viewModel_->bannerInfoArray());
}

void KWLHomePageViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  if (!bannerView_) return;
  const ui::Rect screen = ui::Screen::main().bounds();
  const double side = std::min(screen.width(), screen.height());
  const ui::Rect frame{0, 0, side, side * 120 / 375};
  if (bannerView_->frame() == frame) return;
  bannerView_->setFrame(frame);
  tableView_->setTableHeaderView(bannerView_);
}

void KWLHomePageViewController::startAutoRefresh() {
  stopAutoRefresh();
  std::weak_ptr<KWLHomePageViewController> weak = weakAs<KWLHomePageViewController>();
  autoRefreshTimer_ = foundation::Timer::scheduledSeconds(kRefreshSeconds, true, [weak](foundation::Timer&) {
    if (auto self = weak.lock()) self->autoRefresh();
  });
  autoRefreshTimer_->fire();
  bars_.show(tableView_.get());
}

void KWLHomePageViewController::stopAutoRefresh() {
  if (autoRefreshTimer_ && autoRefreshTimer_->isValid()) autoRefreshTimer_->invalidate();
  autoRefreshTimer_.reset();
}

bool KWLHomePageViewController::isAutoRefreshing() const { return autoRefreshTimer_ && autoRefreshTimer_->isValid(); }

void KWLHomePageViewController::autoRefresh() {
  auto header = std::dynamic_pointer_cast<ui::RefreshHeader>(tableView_->refreshHeader());
  const auto last = header ? header->lastUpdatedTime() : std::nullopt;
  const auto now = foundation::Clock::current().wallNow();
  if (last && foundation::toUnixSeconds(*last) - foundation::toUnixSeconds(now) > kRefreshSeconds) return;
  viewModel_->fetchLivesWithRefresh(true);
}

void KWLHomePageViewController::setScrollToTopEnabled(bool enabled) {
  // A page not shown yet keeps the flag; its list takes it when it is made.
  scrollsToTop_ = enabled;
  if (tableView_) tableView_->setScrollsToTop(enabled);
}

void KWLHomePageViewController::scrollToTop() {
  loadViewIfNeeded();
  kwl_scrollToTopAnimated(*tableView_, true);
  const double y = tableView_->contentOffset().y;
  std::weak_ptr<KWLHomePageViewController> weak = weakAs<KWLHomePageViewController>();
  foundation::after(foundation::seconds(y == -64 ? 0.0 : 0.3), [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto header = self->tableView_->refreshHeader()) header->beginRefreshing();
  });
}

namespace {
KWLHomePageViewController::ScreenFactory& rankFactory() {
  static KWLHomePageViewController::ScreenFactory factory;
  return factory;
}
}  // namespace

void KWLHomePageViewController::setRankViewControllerFactory(ScreenFactory factory) {
  rankFactory() = std::move(factory);
}

void KWLHomePageViewController::showRankViewController() {
  auto navigation = navigationController();
  auto ranks = rankFactory() ? rankFactory()() : nullptr;
  if (!navigation || !ranks) return;
  ranks->setHidesBottomBarWhenPushed(true);
  navigation->pushViewController(ranks, true);
}

long KWLHomePageViewController::numberOfSections(ui::TableView&) { return viewModel_->numberOfSections(); }

std::shared_ptr<ui::TableViewCell> KWLHomePageViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto row = viewModel_->cellViewModelAtSection(path.section);
  const long type = row ? row->cellType() : KWLHomePageViewModel::kHeader;
  if (type == KWLHomePageViewModel::kHeader) {
    auto cell = table.dequeueReusableCell(kHeaderCell, path);
    if (auto header = std::dynamic_pointer_cast<KWLHomePageLiveHeaderCell>(cell)) {
      header->titleLabel().setText(KWLLocalizedString("在直播"));
    }
    return cell;
  }
  if (type == KWLHomePageViewModel::kFooter) {
    auto cell = table.dequeueReusableCell(kFooterCell, path);
    if (auto footer = std::dynamic_pointer_cast<KWLHomePageLiveFooterCell>(cell)) {
      std::weak_ptr<KWLHomePageViewController> weak = weakAs<KWLHomePageViewController>();
      footer->rankButton().addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock()) self->showRankViewController();
      });
    }
    return cell;
  }
  auto cell = KWLPrimaryLiveHotCell::cellForTableView(table);
  cell->setViewModel(row);
  return cell;
}

std::optional<double> KWLHomePageViewController::heightForRow(ui::TableView&, ui::IndexPath path) {
  auto row = viewModel_->cellViewModelAtSection(path.section);
  if (!row) return 0.0;
  switch (row->cellType()) {
    case KWLHomePageViewModel::kHeader:
      return 8.0;
    case KWLHomePageViewModel::kFooter:
      return 36.0;
    default:
      return KWLPrimaryLiveHotCell::cellHeightWithViewModel(*row);
  }
}

std::optional<double> KWLHomePageViewController::heightForHeader(ui::TableView&, long section) {
  auto row = viewModel_->cellViewModelAtSection(section);
  if (!row || !row->live()) return 0.00001;
  return row->cellType() == KWLHomePageViewModel::kSharedLive ? 78.0 : 58.0;
}

std::shared_ptr<ui::View> KWLHomePageViewController::viewForHeader(ui::TableView&, long section) {
  auto row = viewModel_->cellViewModelAtSection(section);
  if (!row || !row->live()) return nullptr;
  row->setIsMyFocusLiveCellViewModel(true);
  auto header = KWLPrimarySectionHeader::primarySectionHeader();
  header->setFrame({0, 0, ui::Screen::main().bounds().width(), 54});
  header->setupHeaderWithViewModel(row);
  return header;
}

bool KWLHomePageViewController::shouldHighlightRow(ui::TableView&, ui::IndexPath path) {
  auto row = viewModel_->cellViewModelAtSection(path.section);
  return row && row->live();
}

void KWLHomePageViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  table.deselectRow(path, true);
  auto row = viewModel_->cellViewModelAtSection(path.section);
  if (row && row->live()) KWLShellHooks::showPlayerViewControllerWithBroadcast(row->live(), kLoopType);
}

void KWLHomePageViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  if (hasLoadData_) bars_.scrolled(scrollView);
}

void KWLHomePageViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
  if (hasLoadData_) bars_.stoppedScrolling(scrollView);
}

void KWLHomePageViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  if (hasLoadData_) bars_.stoppedScrolling(scrollView);
}

void KWLHomePageViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  isShowRecommendUsers_ = true;
  bars_.show(tableView_.get());
}

void KWLHomePageViewController::viewWillDisappear(bool animated) {
  KWLBaseViewController::viewWillDisappear(animated);
  isShowRecommendUsers_ = false;
}

void KWLHomePageViewController::viewDidDisappear(bool animated) {
  KWLBaseViewController::viewDidDisappear(animated);
  bars_.park();
}
