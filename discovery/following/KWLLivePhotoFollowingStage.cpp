/*
 * Shows the following model as a three-section grid of banner, lives and photos, and keeps almost
 * no state of its own. Counts and rows are read from the model each time the collection view asks,
 * and the model's signals tell the stage when to ask again. A pull on the grid starts a fetch,
 * whose outcome comes back through the reload subject, not as a return value. Activating the model
 * at the end of viewDidLoad starts the first load, once the views and subscriptions are ready.
 */
#include "discovery/following/KWLLivePhotoFollowingStage.h"

#include "app/core/KWLLivePhotoFollowingUIMark.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "discovery/banners/KWLLiveFollowingBannerView.h"
#include "discovery/following/KWLLiveFollowingCell.h"
#include "discovery/following/KWLLiveFollowingCellViewModel.h"
#include "discovery/following/KWLLivePhotoFollowingSectionView.h"
#include "discovery/following/KWLLivePhotoFollowingViewModel.h"
#include "discovery/ranks/KWLRankPageViewController.h"
#include "discovery/spare/KWLSpareEmptyStates.h"
#include "photos/KWLPhotoFollowingCell.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {
constexpr const char* kBannerCell = "KWLLivePhotoFollowingBannerCell";
constexpr const char* kEndCell = "KWLLiveCradEmptyCell";
}  // namespace

KWLLivePhotoFollowingStage::KWLLivePhotoFollowingStage(std::shared_ptr<KWLLivePhotoFollowingViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

// The model is shared and may outlive the stage, so its subscriptions are ended here.
KWLLivePhotoFollowingStage::~KWLLivePhotoFollowingStage() {
  for (auto& s : subscriptions_) {
    if (s) s->dispose();
  }
}

// collectionView() and blankView() dereference members created here, so they can be used only
// after this has run.
void KWLLivePhotoFollowingStage::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("关注"));
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  collectionView_ = std::make_shared<ui::CollectionView>(view()->bounds());
  collectionView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
  collectionView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  // The inset keeps the first 64 points of the view free at rest, and the matching offset of -64
  // starts the grid at that resting position instead of 64 points further up.
  collectionView_->setContentInset({64, 0, 0, 0});
  collectionView_->setContentOffset({0, -64});
  collectionView_->registerCellClass<KWLLiveFollowingCell>(KWLLiveFollowingCell::kIdentifier);
  collectionView_->registerCellClass<KWLPhotoFollowingCell>(KWLPhotoFollowingCell::kIdentifier);
  collectionView_->registerCellClass<ui::CollectionViewCell>(kBannerCell);
  // This card is built from a frame, not from a reuse identifier, so it needs a factory; its real
  // size comes from sizeForItem.
  collectionView_->registerCell(kEndCell, [](const std::string&) {
    return std::make_shared<KWLLiveCradEmptyCell>(ui::Rect{});
  });
  collectionView_->registerSupplementaryView(
      ui::kCollectionElementKindSectionHeader, KWLLivePhotoFollowingSectionView::kIdentifier,
      [](const std::string& id) { return std::make_shared<KWLLivePhotoFollowingSectionView>(id); });
  // The stage owns the collection view, so it hands itself over weakly; a strong reference back
  // would keep both alive for ever.
  collectionView_->setDataSource(weakAs<KWLLivePhotoFollowingStage>());
  collectionView_->setDelegate(weakAs<KWLLivePhotoFollowingStage>());
  view()->addSubview(collectionView_);

  std::weak_ptr<KWLLivePhotoFollowingStage> weak = weakAs<KWLLivePhotoFollowingStage>();
  // The handler only starts the fetch. The spinner is stopped by the reload subscription below.
  kwl_addGifRefreshHeaderWithHandler(*collectionView_, [weak] {
    if (auto self = weak.lock()) self->viewModel_->fetchLivesWithRefresh(true);
  });
  // The value sent (true, false or none) is ignored here: whichever it is, the spinner stops and
  // the whole grid reloads.
  subscriptions_.push_back(viewModel_->reloadSubject().subscribe([weak](const std::optional<bool>&) {
    auto self = weak.lock();
    if (!self) return;
    kwl_refreshHeaderEndRefreshing(*self->collectionView_);
    self->collectionView_->reloadData();
  }));
  // Created before the subscription that shows and hides it, because that callback dereferences
  // blankView_ unchecked. It is added after the grid and so lies on top of it.
  blankView_ = std::make_shared<KWLLiveFollowingBlankView>(ui::Rect{15, 79, view()->bounds().width() - 30, 100});
  blankView_->setShowRank([weak] {
    auto self = weak.lock();
    if (self && self->navigationController()) {
      self->navigationController()->pushViewController(std::make_shared<KWLRankPageViewController>(), true);
    }
  });
  view()->addSubview(blankView_);
  subscriptions_.push_back(viewModel_->showBlankViewSignal().subscribe([weak](const bool& blank) {
    if (auto self = weak.lock()) self->blankView_->setHidden(!blank);
  }));
  // A banner change can add or remove the single item of the banner section, so the grid is
  // reloaded and not just the strip.
  subscriptions_.push_back(viewModel_->showBannerSubject().subscribe([weak](const bool&) {
    if (auto self = weak.lock()) self->collectionView_->reloadData();
  }));
  // Kept last: becoming active makes the model fetch, and a result that came before the
  // subscriptions above could be missed.
  viewModel_->setActive(true);
}

long KWLLivePhotoFollowingStage::numberOfSections(ui::CollectionView&) { return viewModel_->numberOfSections(); }

long KWLLivePhotoFollowingStage::numberOfItems(ui::CollectionView&, long section) {
  return viewModel_->numberOfItemsInSection(section);
}

// Apart from the banner, the cell is chosen by the row model's type and not by its section. With
// three lives, items 0 to 2 of the lives section give live models, while item 3 gives null, fails
// both casts and falls through to the end card.
std::shared_ptr<ui::CollectionViewCell> KWLLivePhotoFollowingStage::cellForItem(ui::CollectionView& view,
                                                                               ui::IndexPath path) {
  auto model = viewModel_->cellViewModelAtIndexPath(path.section, path.row);
  if (path.section == KWLLivePhotoFollowingViewModel::kBanner) {
    auto cell = view.dequeueReusableCell(kBannerCell, path);
    // One banner view is made on first need and put into whichever banner cell is dequeued, so it
    // survives cell reuse. Its content is set again on each pass, which is how a reload brings in
    // new banners.
    if (!bannerView_) {
      bannerView_ = KWLLiveFollowingBannerView::make({{0, 0}, KWLLivePhotoFollowingUIMark::bannerCellSize()});
      // The banner view is owned by the stage, so it gets only a weak reference back.
      bannerView_->setSkipViewController(weakAs<KWLLivePhotoFollowingStage>());
    }
    if (const auto& banners = viewModel_->bannerInfoArray()) bannerView_->bannerViewInfo(*banners);
    cell->contentView().addSubview(bannerView_);
    return cell;
  }
  if (auto live = std::dynamic_pointer_cast<KWLLiveFollowingCellViewModel>(model)) {
    auto cell = std::dynamic_pointer_cast<KWLLiveFollowingCell>(view.dequeueReusableCell(KWLLiveFollowingCell::kIdentifier, path));
    if (cell) cell->setViewModel(live);
    return cell;
  }
  if (auto photo = std::dynamic_pointer_cast<KWLPhotoFollowingCellViewModel>(model)) {
    auto cell = std::dynamic_pointer_cast<KWLPhotoFollowingCell>(view.dequeueReusableCell(KWLPhotoFollowingCell::kIdentifier, path));
    if (cell) cell->setViewModel(photo);
    return cell;
  }
  // The end card of the lives: the way to the rank boards.
  return view.dequeueReusableCell(kEndCell, path);
}

std::shared_ptr<ui::CollectionReusableView> KWLLivePhotoFollowingStage::viewForSupplementaryElement(
    ui::CollectionView& view, const std::string& kind, ui::IndexPath path) {
  // The photos section is the only one with a title; other kinds and sections get no view.
  if (kind != ui::kCollectionElementKindSectionHeader || path.section != KWLLivePhotoFollowingViewModel::kPhotos) {
    return nullptr;
  }
  auto header = std::dynamic_pointer_cast<KWLLivePhotoFollowingSectionView>(
      view.dequeueReusableSupplementaryView(kind, KWLLivePhotoFollowingSectionView::kIdentifier, path));
  if (header) header->titleLabel().setText(KWLLocalizedString("热门照片"));
  return header;
}

// The end card sits in the lives section and so has the size of a live card.
std::optional<ui::Size> KWLLivePhotoFollowingStage::sizeForItem(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                ui::IndexPath path) {
  switch (path.section) {
    case KWLLivePhotoFollowingViewModel::kBanner: return KWLLivePhotoFollowingUIMark::bannerCellSize();
    case KWLLivePhotoFollowingViewModel::kLives: return KWLLivePhotoFollowingUIMark::liveCellSize();
    default: return KWLLivePhotoFollowingUIMark::photoCellSize();
  }
}

// Only the live rows get a margin, 5 points above and 5 below.
std::optional<ui::EdgeInsets> KWLLivePhotoFollowingStage::insetForSection(ui::CollectionView&,
                                                                          ui::CollectionViewLayout&, long section) {
  if (section == KWLLivePhotoFollowingViewModel::kLives) return ui::EdgeInsets{5, 0, 5, 0};
  return ui::EdgeInsets{0, 0, 0, 0};
}

// The banner section shares the lives' spacing, which has no effect there because it holds at most
// one item.
std::optional<double> KWLLivePhotoFollowingStage::minimumLineSpacingForSection(ui::CollectionView&,
                                                                               ui::CollectionViewLayout&,
                                                                               long section) {
  return section == KWLLivePhotoFollowingViewModel::kPhotos ? KWLLivePhotoFollowingUIMark::photoCellLineSpace()
                                                            : KWLLivePhotoFollowingUIMark::liveCellLineSpace();
}

std::optional<double> KWLLivePhotoFollowingStage::minimumInteritemSpacingForSection(ui::CollectionView&,
                                                                                    ui::CollectionViewLayout&,
                                                                                    long section) {
  return section == KWLLivePhotoFollowingViewModel::kPhotos ? KWLLivePhotoFollowingUIMark::photoCellInterItemSpace()
                                                            : KWLLivePhotoFollowingUIMark::liveCellInterItemSpace();
}

// Without photos the height is zero, so the title does not stand over an empty section.
std::optional<ui::Size> KWLLivePhotoFollowingStage::referenceSizeForHeader(ui::CollectionView& view,
                                                                           ui::CollectionViewLayout&, long section) {
  if (section != KWLLivePhotoFollowingViewModel::kPhotos || !viewModel_->hasPhotos()) return ui::Size{0, 0};
  return ui::Size{view.bounds().width(), 30};
}
