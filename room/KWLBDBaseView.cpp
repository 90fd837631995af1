/*
 * Shows a list of users as a horizontal strip and passes its events on. setupViewerStrip builds
 * the strip with this view as data source and delegate, and addViewers changes the list and
 * reloads it. Touches and scrolling come back here and go out through the two stored callbacks.
 */
#include "room/KWLBDBaseView.h"

#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/UniqueAppend.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "room/KWLBDViewerCVCell.h"

void KWLBDBaseView::setupViewerStrip(int smallPixels, int largePixels) {
  smallPixels_ = smallPixels;
  largePixels_ = largePixels;
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
  layout->setItemSize({40, 40});
  layout->setMinimumLineSpacing(6);
  viewerCollectionView_ = std::make_shared<ui::CollectionView>(ui::Rect{}, layout);
  viewerCollectionView_->registerCellClass<KWLBDViewerCVCell>(KWLBDViewerCVCell::kIdentifier);
  viewerCollectionView_->setBackgroundColor(ui::Color::clearColor());
  // Needs a shared_ptr that already owns the view, so the setup cannot run in a constructor.
  auto self = std::static_pointer_cast<KWLBDBaseView>(shared_from_this());
  viewerCollectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
  viewerCollectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
  addSubview(viewerCollectionView_);
}

void KWLBDBaseView::addViewers(const std::vector<std::shared_ptr<KWLUser>>* viewers, bool clear) {
  if (!viewers) return;
  if (clear) usersArray_.clear();
  // The user id is the key for duplicates, so pages that overlap do not repeat a viewer.
  foundation::appendUnique(usersArray_, *viewers, [](const std::shared_ptr<KWLUser>& u) { return u ? u->userID() : std::nullopt; });
  reloadViewersData();
}

void KWLBDBaseView::reloadViewersData() {
  // Viewers may arrive before the strip is built; the list is kept for it.
  if (viewerCollectionView_) viewerCollectionView_->reloadData();
}

long KWLBDBaseView::numberOfItems(ui::CollectionView&, long) { return long(usersArray_.size()); }

std::shared_ptr<ui::CollectionViewCell> KWLBDBaseView::cellForItem(ui::CollectionView& view, ui::IndexPath path) {
  auto cell = KWLBDViewerCVCell::broadcastViewerCVCellWithCollectionView(view, path);
  const long index = path.item();
  cell->touchedBtn().setTag(index);
  // Cells are reused, and a handler left from an earlier use would report the same touch again.
  cell->touchedBtn().removeAllTargets();
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  cell->touchedBtn().addTarget(weak, ui::ControlEvent::TouchDown, [weak](ui::Control& c) {
    if (auto self = std::static_pointer_cast<KWLBDBaseView>(weak.lock())) self->userTouched(c.tag());
  });
  const auto& user = usersArray_[std::size_t(index)];
  // A width of exactly 400 still takes the small size; 414 takes the large one.
  const int side = ui::Screen::main().bounds().size.width > 400 ? largePixels_ : smallPixels_;
  const auto url = KWLUtility::imageURL(user->avatarURL().value_or(""), 1, side, side);
  cell->avatarImageView().setImageWithURL(url.value_or(""), ui::Image::named("default_user_icon"));
  return cell;
}

void KWLBDBaseView::userTouched(long index) {
  // The tag dates from when the cell was filled, and the list may have become shorter since.
  if (selectedUserResponse_ && index >= 0 && std::size_t(index) < usersArray_.size()) {
    selectedUserResponse_(usersArray_[std::size_t(index)]);
  }
}

void KWLBDBaseView::scrollViewDidScroll(ui::ScrollView& strip) {
  // With content 914 wide on a 375-point screen this holds once the offset passes 539. It is
  // tested at every scroll event, so the action can be called many times near the end and has to
  // cope with repeats.
  if (strip.contentOffset().x + ui::Screen::main().bounds().size.width > strip.contentSize().width &&
      loadNextURLAction_) {
    loadNextURLAction_();
  }
}
