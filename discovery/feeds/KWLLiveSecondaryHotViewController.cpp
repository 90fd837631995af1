/*
 * Puts the hot view model's rows on screen as a collection view and routes taps on them to the
 * player, the profile card or a label's screen. viewDidLoad registers the cells, subscribes to
 * reloads and banners, and then activates the view model; each successful reload makes the
 * collection view ask for counts, sizes and cells again. A row with a non-empty modelArray is a
 * label row, and the cell and size methods have to agree on that test. Scrolling reaches the bars
 * once a first load has succeeded.
 */
#include "discovery/feeds/KWLLiveSecondaryHotViewController.h"

#include <algorithm>

#include "app/core/KWLLiveCardUIMark.h"
#include "app/core/KWLLivePhotoFollowingUIMark.h"
#include "app/core/KWLShellHooks.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "discovery/banners/KWLHomeCollectionBannerView.h"
#include "discovery/banners/KWLLiveFollowingBannerView.h"
#include "discovery/cells/KWLLiveCardCell.h"
#include "discovery/cells/KWLLiveHotRecentCell.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/feeds/KWLLiveHotViewModel.h"
#include "discovery/labels/KWLLiveLabelViewController.h"
#include "discovery/labels/KWLLiveLabelViewModel.h"
#include "discovery/labels/KWLLiveTagCell.h"
#include "models/app/KWLBroadcast.h"
#include "models/discovery/KWLBannerModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshComponent.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "profile/KWLProfileCardView.h"

namespace {
constexpr const char* kCell = "liveHotCellID";
constexpr const char* kTagCell = "liveHotTagCellID";
constexpr const char* kHeader = "liveHotHeadCellID";
}  // namespace

KWLLiveSecondaryHotViewController::KWLLiveSecondaryHotViewController(std::shared_ptr<KWLLiveHotViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

// Ends the subscriptions with the screen, so the shared banner model and the view model, which can
// both outlive it, stop calling its handlers.
KWLLiveSecondaryHotViewController::~KWLLiveSecondaryHotViewController() {
  for (auto& s : subscriptions_) {
    if (s) s->dispose();
  }
}

void KWLLiveSecondaryHotViewController::viewDidLoad() {
  KWLLiveCardStyleViewController::viewDidLoad();
  collectionView_->registerCellClass<KWLLiveCardCell>(kCell);
  collectionView_->registerCellClass<KWLLiveTagCell>(kTagCell);
  collectionView_->registerCellClass<KWLLiveHotRecentCell>(KWLLiveHotRecentCell::kIdentifier);
  collectionView_->registerSupplementaryView(ui::kCollectionElementKindSectionHeader, kHeader,
                                             [](const std::string& id) {
                                               return std::make_shared<KWLHomeCollectionBannerView>(id);
                                             });

  // The handlers below are stored in objects this controller holds, so a strong capture would keep
  // the controller alive through its own members.
  std::weak_ptr<KWLLiveSecondaryHotViewController> weak = weakAs<KWLLiveSecondaryHotViewController>();
  kwl_addLoadMoreFooterWithHandler(
      *collectionView_,
      [weak] {
        if (auto self = weak.lock()) self->fetchLivesRefresh(false);
      },
      viewModel_->loadFinishSignal());
  subscriptions_.push_back(viewModel_->reloadSubject().subscribe([weak](const KWLLiveReload& value) {
    auto self = weak.lock();
    if (!self) return;
    // Ended before the error check, so a failed fetch also stops the refresh animation while the
    // rows on screen stay.
    kwl_refreshHeaderEndRefreshing(*self->collectionView_);
    if (value.isError()) return;
    self->collectionView_->reloadData();
    // Set by the first successful reload and not cleared by later failures; the scroll handlers
    // depend on it.
    self->hasLoadData_ = true;
  }));
  subscriptions_.push_back(
      KWLBannerModel::shareInstance().bannerHotSignal().subscribe([weak](const KWLBannerModel::Banners& banners) {
        auto self = weak.lock();
        if (!self) return;
        // The view model gets the banners first, because refreshBanner() takes the header size
        // from viewModel_->bannerArray().
        self->viewModel_->setBannerInfoArray(banners);
        self->refreshBanner();
      }));
  // Comes last, so that a reload set off by the activation finds its subscriber in place.
  viewModel_->setActive(true);
}

void KWLLiveSecondaryHotViewController::fetchLivesRefresh(bool refresh) { viewModel_->fetchLivesRefresh(refresh); }

void KWLLiveSecondaryHotViewController::refreshBanner() {
  // One header height: the banner pager's own (the shorter screen side x 120 / 375).
  const ui::Size banner = KWLLivePhotoFollowingUIMark::bannerCellSize();
  const double width = ui::Screen::main().bounds().width();
  // The header is as wide as the screen but takes its height from the shorter side: at 375 x 812
  // it is 375 x 120, and with no banners it shrinks to 0 x 0.
  layout_->setHeaderReferenceSize(viewModel_->bannerArray().empty() ? ui::Size{0, 0} : ui::Size{width, banner.height});
  collectionView_->reloadData();
}

void KWLLiveSecondaryHotViewController::scrollToTop() {
  KWLLiveCardStyleViewController::scrollToTop();
  const double y = collectionView_->contentOffset().y;
  std::weak_ptr<KWLLiveSecondaryHotViewController> weak = weakAs<KWLLiveSecondaryHotViewController>();
  // The comparison is exact: an offset of -64 gives no delay, while -63.5 or 200 waits 0.3 s. Even
  // with no delay the refresh goes through after(), so the controller is looked up again when it
  // fires.
  foundation::after(foundation::seconds(y == -64 ? 0.0 : 0.3), [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto header = self->collectionView_->refreshHeader()) header->beginRefreshing();
  });
}

void KWLLiveSecondaryHotViewController::showBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  KWLShellHooks::showPlayerViewControllerWithBroadcast(broadcast, kLoopType);
}

void KWLLiveSecondaryHotViewController::showProfileOfUser(const std::shared_ptr<KWLUser>& user) {
  if (user) KWLProfileCardView::showProfileCardWithUser(user, nullptr);
}

void KWLLiveSecondaryHotViewController::showLabel(const std::shared_ptr<KWLTag>& tag) {
  auto navigation = navigationController();
  if (!tag || !navigation) return;
  auto screen = std::make_shared<KWLLiveLabelViewController>(KWLLiveLabelViewModel::create(tag));
  screen->setHidesBottomBarWhenPushed(true);
  navigation->pushViewController(screen, true);
}

long KWLLiveSecondaryHotViewController::numberOfItems(ui::CollectionView&, long) {
  // The section argument is ignored because the grid takes its items from section 0 of the view
  // model.
  return viewModel_->numberOfItemsAtInSection(0);
}

std::shared_ptr<ui::CollectionViewCell> KWLLiveSecondaryHotViewController::cellForItem(ui::CollectionView& view,
                                                                                        ui::IndexPath path) {
  auto row = viewModel_->liveCellViewModelForPrimaryAtSection(path.row);
  std::weak_ptr<KWLLiveSecondaryHotViewController> weak = weakAs<KWLLiveSecondaryHotViewController>();
  // Label rows leave here with their own cell type, so the code below deals with card rows or a
  // null row.
  if (row && !row->modelArray().empty()) {
    auto cell = view.dequeueReusableCell(kTagCell, path);
    if (auto tags = std::dynamic_pointer_cast<KWLLiveTagCell>(cell)) {
      tags->updateWithArray(row->modelArray(), [weak](const std::shared_ptr<KWLTag>& tag) {
        if (auto self = weak.lock()) self->showLabel(tag);
      });
    }
    return cell;
  }
  auto cell = view.dequeueReusableCell(kCell, path);
  auto card = std::dynamic_pointer_cast<KWLLiveCardCell>(cell);
  // The dequeued cell is returned even without a row, since the collection view needs a cell for
  // the path; it is just not bound.
  if (!card || !row) return cell;
  // This method runs again whenever the item comes back on screen. The flag keeps the targets from
  // being added twice, which would open the profile card more than once for a single tap.
  if (!row->tapGestureConfigured() && row->tapUsername() && row->tapUserAvatar()) {
    // The row carries the recognizers that will hold this closure, so a strong row pointer in it
    // would form a cycle.
    std::weak_ptr<KWLLiveCardCellViewModel> item = row;
    auto openCard = [weak, item](ui::GestureRecognizer&) {
      auto self = weak.lock();
      auto model = item.lock();
      if (self && model && model->live()) self->showProfileOfUser(model->live()->user());
    };
    row->tapUsername()->addTarget(openCard);
    row->tapUserAvatar()->addTarget(openCard);
    row->setTapGestureConfigured(true);
  }
  // The recognizers belong to the row and the cell is reused, so they are handed over at each
  // binding to keep a tap tied to the broadcaster now shown.
  card->addTapUsernameGesture(row->tapUsername());
  card->addTapUserAvatarGesture(row->tapUserAvatar());
  card->setViewModel(row);
  return cell;
}

std::shared_ptr<ui::CollectionReusableView> KWLLiveSecondaryHotViewController::viewForSupplementaryElement(
    ui::CollectionView& view, const std::string& kind, ui::IndexPath path) {
  if (kind != ui::kCollectionElementKindSectionHeader || path.section != 0) return nullptr;
  auto header = std::dynamic_pointer_cast<KWLHomeCollectionBannerView>(
      view.dequeueReusableSupplementaryView(kind, kHeader, path));
  if (!header) return nullptr;
  header->bannerInfo(viewModel_->bannerArray());
  // Passed as a weak pointer, so the banner view does not own the controller that holds it through
  // bannerView_.
  header->bannerView().setSkipViewController(weakAs<ui::ViewController>());
  bannerView_ = header;
  return header;
}

std::optional<ui::Size> KWLLiveSecondaryHotViewController::sizeForItem(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                       ui::IndexPath path) {
  auto row = viewModel_->liveCellViewModelForPrimaryAtSection(path.row);
  // Same test as in cellForItem(). A label row takes the full screen width and a height computed
  // from its labels; other rows, and a null row, get the fixed card size.
  if (row && !row->modelArray().empty()) {
    return ui::Size{ui::Screen::main().bounds().width(), KWLLiveTagCell::cellHeightWithArray(row->modelArray())};
  }
  return KWLLiveCardUIMark::liveCellSize();
}

void KWLLiveSecondaryHotViewController::didSelectItem(ui::CollectionView&, ui::IndexPath path) {
  auto row = viewModel_->liveCellViewModelAtIndex(path.row);
  // A row without a broadcast ignores the tap.
  if (row && row->live()) showBroadcast(row->live());
}

void KWLLiveSecondaryHotViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  if (hasLoadData_) bars_.scrolled(scrollView);
}

// The deceleration flag is ignored, so a flick reports a stop twice: here when the finger lifts,
// and again when the list comes to rest.
void KWLLiveSecondaryHotViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
  if (hasLoadData_) bars_.stoppedScrolling(scrollView);
}

void KWLLiveSecondaryHotViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  if (hasLoadData_) bars_.stoppedScrolling(scrollView);
}
