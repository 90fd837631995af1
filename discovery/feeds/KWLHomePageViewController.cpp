/*
 * Shows the followed users' lives in a grouped table and keeps it current. viewDidLoad builds the
 * list, subscribes to the view model and then activates it, which starts the first fetch. Pulls,
 * app activation and the repeating timer go through startAutoRefresh and autoRefresh to the view
 * model; its reload events come back to redraw the table, end the pull header and perhaps offer
 * recommended users. Table callbacks read their rows from the view model by section. Callbacks
 * that may outlive the page hold it weakly, and most methods that touch the list need the view to
 * be loaded first.
 */
#include "discovery/feeds/KWLHomePageViewController.h"

#include <algorithm>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "discovery/banners/KWLLiveFollowingBannerView.h"
#include "discovery/cells/KWLHomePageLiveFooterCell.h"
#include "discovery/cells/KWLHomePageLiveCell.h"
#include "discovery/cells/KWLHomePageLiveHeaderCell.h"
#include "discovery/cells/KWLHomePagePhotoHeader.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/cells/KWLPrimaryLiveHotCell.h"
#include "discovery/cells/KWLPrimarySectionHeader.h"
#include "discovery/feeds/KWLHomePageViewModel.h"
#include "discovery/ranks/KWLRankPageViewController.h"
#include "discovery/search/KWLRecommendFocusViewController.h"
#include "app/core/KWLPhoto+KWLAdditions.h"
#include "app/core/KWLUser+KWLAdditions.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/photos/KWLPhoto.h"
#include "network/KWLNetworkingManager+Photo.h"
#include "network/KWLNetworkingManager+User.h"
#include "photos/KWLHomePagePhotoCell.h"
#include "photos/KWLPhotoCommentsViewController.h"
#include "photos/KWLPhotoCommentsViewModel.h"
#include "profile/KWLProfileCardView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {
constexpr double kRefreshSeconds = 300;
// The same identifier has to be used when registering and when dequeuing, so both places take it
// from here.
constexpr const char* kHeaderCell = "KWLHomePageLiveHeaderCell";
constexpr const char* kFooterCell = "KWLHomePageLiveFooterCell";
constexpr const char* kPhotoTitleHeader = "photoTitleHeaderID";
}  // namespace

KWLHomePageViewController::KWLHomePageViewController(std::shared_ptr<KWLHomePageViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

// The timer, the pending user request and the subscriptions are ended here, so none of them keeps
// running for a page that is gone. Their closures hold the page weakly; a strong hold would form a
// cycle through the members and this destructor would not run.
KWLHomePageViewController::~KWLHomePageViewController() {
  stopAutoRefresh();
  if (recommendRequest_) recommendRequest_->dispose();
  for (auto& s : subscriptions_) {
    if (s) s->dispose();
  }
}

void KWLHomePageViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  const ui::Rect screen = ui::Screen::main().bounds();
  tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, screen.width(), screen.height()}, ui::TableViewStyle::Grouped);
  // The table fills the whole screen and lies behind both bars, so they can slide away without the
  // list being resized. The insets keep the first and last rows clear of the bars while these are
  // shown.
  tableView_->setContentInset({64, 0, 49, 0});
  tableView_->setContentOffset({0, -64});  // the list starts below the navigation bar
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setShowsVerticalScrollIndicator(false);
  // A list shorter than the screen can still be pulled down to refresh and to bring the bars back.
  tableView_->setAlwaysBounceVertical(true);
  tableView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  tableView_->registerCell(kHeaderCell,
                           [](const std::string& id) { return std::make_shared<KWLHomePageLiveHeaderCell>(id); });
  tableView_->registerCell(kFooterCell,
                           [](const std::string& id) { return std::make_shared<KWLHomePageLiveFooterCell>(id); });
  tableView_->registerCell(KWLHomePageLiveCell::kIdentifier,
                           [](const std::string& id) { return std::make_shared<KWLHomePageLiveCell>(id); });
  tableView_->registerCell(KWLHomePageLiveShareCell::kIdentifier,
                           [](const std::string& id) { return std::make_shared<KWLHomePageLiveShareCell>(id); });
  tableView_->registerCell(KWLHomePagePhotoCell::kIdentifier,
                           [](const std::string& id) { return std::make_shared<KWLHomePagePhotoCell>(id); });
  tableView_->registerHeaderFooter(kPhotoTitleHeader,
                                   [](const std::string& id) { return std::make_shared<KWLHomePagePhotoTitleHeader>(id); });
  tableView_->registerHeaderFooter(KWLHomePagePhotoHeader::kIdentifier,
                                   [](const std::string& id) { return std::make_shared<KWLHomePagePhotoHeader>(id); });
  tableView_->setBackgroundView(backgroundView());
  // The page owns the table, so it hands itself over as a weak pointer; a strong one could leave
  // the two keeping each other alive.
  tableView_->setDataSource(weakAs<KWLHomePageViewController>());
  tableView_->setDelegate(weakAs<KWLHomePageViewController>());
  tableView_->setScrollsToTop(scrollsToTop_);
  view()->addSubview(tableView_);

  std::weak_ptr<KWLHomePageViewController> weak = weakAs<KWLHomePageViewController>();
  // A pull restarts the timer instead of fetching directly: startAutoRefresh fires it at once, and
  // the next automatic round is then counted from the pull.
  kwl_addGifRefreshHeaderWithHandler(*tableView_, [weak] {
    if (auto self = weak.lock()) self->startAutoRefresh();
  });
  kwl_addLoadMoreFooterWithHandler(
      *tableView_,
      [weak] {
        if (auto self = weak.lock()) self->loadMore();
      },
      viewModel_->loadFinishSignal());
  subscriptions_.push_back(viewModel_->reloadSubject().subscribe([weak](const KWLFollowReload& value) {
    auto self = weak.lock();
    if (!self) return;
    // Kinds other than fetched report changes made without a lives fetch, such as a removed row or
    // a new language. They redraw the table but leave the pull header and the recommendation check
    // alone.
    if (value.kind != KWLFollowReload::Kind::fetched) {
      self->tableView_->reloadData();
      return;
    }
    // After a failure the rows already shown stay as they are. The first success sets
    // hasLoadData_, which is not cleared again, and from then on the bars follow the list.
    if (!value.error) {
      self->tableView_->reloadData();
      self->hasLoadData_ = true;
    }
    // This runs after success and failure alike; otherwise a failed or refused refresh would leave
    // the pull header spinning.
    kwl_refreshHeaderEndRefreshing(*self->tableView_);
    self->showRecommendUserList();
  }));
  subscriptions_.push_back(viewModel_->bannerInfoArraySignal().subscribe([weak](const auto& banners) {
    auto self = weak.lock();
    if (!self || banners.empty()) return;  // none: the pager shown stays
    self->setupHeaderView();
    self->tableView_->reloadData();
  }));
  // Activation makes the view model fetch its first page, so it comes after the table and the
  // subscriptions exist and the result has somewhere to go.
  viewModel_->setActive(true);

  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(ui::kApplicationDidBecomeActiveNotification, [weak](auto&) {
    if (auto self = weak.lock()) self->startAutoRefresh();
  }));
  observers_.push_back(center.addObserver(ui::kApplicationDidEnterBackgroundNotification, [weak](auto&) {
    if (auto self = weak.lock()) self->stopAutoRefresh();
  }));
}

// The pager is made anew for each non-empty banner list, and the old one is released when the
// member and the table's header are replaced. Its height keeps a 375:120 shape: a 375 pt wide
// screen gives 120 pt, a 750 pt wide one 240 pt.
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
  // The shorter side is used so the pager keeps its portrait size after a rotation: a 667 × 375
  // screen still gives 375 × 120.
  const double side = std::min(screen.width(), screen.height());
  const ui::Rect frame{0, 0, side, side * 120 / 375};
  // Layout runs often, and setting the table's header can itself ask for layout, so an unchanged
  // frame ends here. When the frame did change, the header is assigned again so that the table
  // takes its new height.
  if (bannerView_->frame() == frame) return;
  bannerView_->setFrame(frame);
  tableView_->setTableHeaderView(bannerView_);
}

// Stopping first means there is one timer at most, however often a pull or an app activation calls
// this. The list must exist, because firing the timer runs autoRefresh, which reads the list's
// refresh header.
void KWLHomePageViewController::startAutoRefresh() {
  stopAutoRefresh();
  std::weak_ptr<KWLHomePageViewController> weak = weakAs<KWLHomePageViewController>();
  autoRefreshTimer_ = foundation::Timer::scheduledSeconds(kRefreshSeconds, true, [weak](foundation::Timer&) {
    if (auto self = weak.lock()) self->autoRefresh();
  });
  autoRefreshTimer_->fire();
  bars_.show(tableView_.get());
}

// May be called repeatedly or before a timer was ever started; resetting the pointer also makes
// isAutoRefreshing answer false.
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

// The page may be asked to scroll before it was ever shown, so the view is loaded first; without
// that there is no list to dereference.
void KWLHomePageViewController::scrollToTop() {
  loadViewIfNeeded();
  kwl_scrollToTopAnimated(*tableView_, true);
  const double y = tableView_->contentOffset().y;
  std::weak_ptr<KWLHomePageViewController> weak = weakAs<KWLHomePageViewController>();
  // With the 64 pt top inset, an offset of -64 is the resting top. There the refresh header starts
  // without a delay; at another offset, say 500, it waits 0.3 s to let the scroll animation get
  // there first.
  foundation::after(foundation::seconds(y == -64 ? 0.0 : 0.3), [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto header = self->tableView_->refreshHeader()) header->beginRefreshing();
  });
}

namespace {
// A function-local static is built on first use and shared by all pages, so an installed factory
// applies to the ones that already exist too. Empty means the standard rank screen.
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
  std::shared_ptr<ui::ViewController> ranks =
      rankFactory() ? rankFactory()() : std::make_shared<KWLRankPageViewController>();
  // An installed factory may return null, and the page may stand outside a navigation controller;
  // in both cases nothing is pushed.
  if (!navigation || !ranks) return;
  ranks->setHidesBottomBarWhenPushed(true);
  navigation->pushViewController(ranks, true);
}

// The finished flag is set once the server has reported the end of the feed, so reaching the
// bottom again does not run the command just to get its "no more data" error.
void KWLHomePageViewController::loadMore() {
  if (!viewModel_->fetchLivesFinished()) viewModel_->fetchLivesWithRefresh(false);
}

const std::shared_ptr<ui::View>& KWLHomePageViewController::backgroundView() {
  if (!backgroundView_) {
    backgroundView_ = std::make_shared<ui::View>(ui::Screen::main().bounds());
    backgroundView_->layer().setContents(ui::Image::named("bg-pattern"));
  }
  return backgroundView_;
}

long KWLHomePageViewController::numberOfSections(ui::TableView&) { return viewModel_->numberOfSections(); }

// Every entry of the view model is a section with a single row. That is what lets each broadcast
// carry its own section header above its live row.
long KWLHomePageViewController::numberOfRows(ui::TableView&, long section) {
  return section >= 0 && section < viewModel_->numberOfSections() ? 1 : 0;
}

std::shared_ptr<ui::TableViewCell> KWLHomePageViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto row = viewModel_->cellViewModelAtSection(path.section);
  // A section without an entry is drawn as the header row, so the table gets a cell even for a
  // path that no longer matches the list. It also means that row is not null where the live cell
  // takes it below.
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
      // Plain and shared broadcasts both come here, and the cell class computes the height from
      // the entry.
      return KWLPrimaryLiveHotCell::cellHeightWithViewModel(*row);
  }
}

std::optional<double> KWLHomePageViewController::heightForHeader(ui::TableView&, long section) {
  auto row = viewModel_->cellViewModelAtSection(section);
  // The feed's own header and footer entries have no live and get practically no section header.
  // viewForHeader makes the same test, so the height and the view have to change together.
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

// Entries without a live neither highlight nor open anything; didSelectRow repeats the test
// because it must not hand the player a null broadcast.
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

// The bars settle when the finger lifts, even if the list goes on decelerating, and once more when
// the deceleration ends.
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
  // A recommendation reply that arrives while the page is leaving finds this flag false and
  // presents nothing over the next screen.
  isShowRecommendUsers_ = false;
}

void KWLHomePageViewController::viewDidDisappear(bool animated) {
  KWLBaseViewController::viewDidDisappear(animated);
  bars_.park();
}

void KWLHomePageViewController::showRecommendUserList() {
  auto me = KWLUtility::currentUser();
  // A missing user or a missing count is treated as following nobody, so the server is asked. A
  // known count above zero ends it here without a request.
  if (me && me->followingNumber().value_or(0) > 0) return;
  std::weak_ptr<KWLHomePageViewController> weak = weakAs<KWLHomePageViewController>();
  // This method runs after each lives fetch, so an older pending check is dropped first; two
  // replies could otherwise present the screen twice.
  if (recommendRequest_) recommendRequest_->dispose();
  recommendRequest_ = KWLNetworkingManagerUser::readMe().subscribe(
      [weak](const KWLOwnTuple& first) {
        auto self = weak.lock();
        const auto& user = std::get<0>(first);
        if (!self || !user) return;
        KWLUtility::setCurrentUser(user);
        // The stored user may be out of date. If it said 0 and the server now says 3, the new user
        // is saved and no offer is made.
        if (user->followingNumber().value_or(0) >= 1) return;
        // The handle now stands for the second request, so the destructor or a newer check cancels
        // that one. The content of its reply is not read; its arrival lets the offer go ahead if
        // the page still shows.
        self->recommendRequest_ = KWLNetworkingManagerUser::readMe().subscribe(
            [weak](const KWLOwnTuple&) {
              auto again = weak.lock();
              if (!again || !again->isShowRecommendUsers_) return;
              auto recommended = std::make_shared<KWLRecommendFocusViewController>();
              // Users followed there show their live broadcasts here at once, without a pull.
              std::weak_ptr<KWLHomePageViewModel> model = again->viewModel_;
              recommended->setFollowingChanged([model] {
                if (auto m = model.lock()) m->fetchLivesWithRefresh(true);
              });
              auto navigation = std::make_shared<ui::NavigationController>(recommended);
              again->presentViewController(navigation, true);
            },
            [](const rx::Error&) {});
      },
      [](const rx::Error&) {});
}

void KWLHomePageViewController::showPhotoActionSheet(const std::shared_ptr<KWLPhoto>& photo) {
  if (!photo) return;
  // The photo's author may delete it, and so may a user the photo itself allows. Everyone else
  // gets no delete button, since the destructive title is then left empty.
  const bool mayDelete = (photo->user() && kwl_isCurrentUser(*photo->user())) || kwl_canBeDeletedByCurrentUser(*photo);
  auto sheet = ui::AlertView::actionSheet("", {}, KWLLocalizedString("取消"),
                                          mayDelete ? std::optional<std::string>(KWLLocalizedString("删除")) : std::nullopt,
                                          {KWLLocalizedString("举报照片")});
  std::weak_ptr<KWLHomePageViewModel> model = viewModel_;
  // The sheet may outlast the page, so the view model is held weakly, while the photo is held
  // strongly to be still there at the tap. Cancel and delete are sorted out first; what remains is
  // the report, which is skipped for a photo without an ID.
  sheet->onClick = [model, photo](ui::AlertView& alert, long index) {
    if (index == alert.cancelButtonIndex()) return;
    if (index == alert.destructiveButtonIndex()) {
      if (auto m = model.lock()) m->deletePhoto(photo);
      return;
    }
    if (photo->photoID()) {
      KWLNetworkingManagerPhoto::flagPhotoByID(*photo->photoID()).subscribe([](const bool&) {}, [](const rx::Error&) {});
    }
  };
  sheet->show();
}

void KWLHomePageViewController::showPhotoCommentsViewControllerWithPhotoCellViewModel(
    const std::shared_ptr<KWLHomePagePhotoCellViewModel>& row, bool commentImmediately) {
  if (!row || !row->photo()) return;
  auto comments = KWLPhotoCommentsViewModel::initWithPhoto(row->photo());
  comments->setCommentImmediately(commentImmediately);
  std::weak_ptr<KWLHomePageViewController> weak = weakAs<KWLHomePageViewController>();
  std::weak_ptr<KWLHomePagePhotoCellViewModel> weakRow = row;
  subscriptions_.push_back(comments->appendCommentSubject().signal().subscribe([weak, weakRow](const rx::Unit&) {
    auto self = weak.lock();
    auto entry = weakRow.lock();
    if (!self || !entry) return;
    // The entry is updated and its height zeroed before the reload, so the table does not lay out
    // the old comments. If the entry was dropped from the feed meanwhile, the weak pointer is
    // empty and nothing happens.
    entry->photoChanged();
    entry->cellHeight = 0;
    self->tableView_->reloadData();
  }));
  auto screen = std::make_shared<KWLPhotoCommentsViewController>(comments);
  screen->setHidesBottomBarWhenPushed(true);
  if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}

void KWLHomePageViewController::showUserCard(const std::shared_ptr<KWLUser>& user) {
  if (user) KWLProfileCardView::showProfileCardWithUser(user, nullptr);
}
