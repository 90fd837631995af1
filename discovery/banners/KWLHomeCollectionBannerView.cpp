/*
 * Wraps one banner pager in a reusable grid header: the constructor makes it, bannerInfo passes it
 * the data, and layout keeps it in step.
 */
#include "discovery/banners/KWLHomeCollectionBannerView.h"

#include "discovery/banners/KWLLiveFollowingBannerView.h"

KWLHomeCollectionBannerView::KWLHomeCollectionBannerView(std::string reuseIdentifier)
    : ui::CollectionReusableView(std::move(reuseIdentifier)) {
  setBackgroundColor(ui::Color::whiteColor());
  bannerView_ = KWLLiveFollowingBannerView::make(bounds());
  addSubview(bannerView_);
}

void KWLHomeCollectionBannerView::bannerInfo(std::vector<std::shared_ptr<KWLLiveFollowingBannerModel>> banners) {
  bannerView_->bannerViewInfo(std::move(banners));
}

void KWLHomeCollectionBannerView::layoutSubviews() {
  ui::CollectionReusableView::layoutSubviews();
  // The header's size can change after construction, so the pager's frame is set again on each
  // layout.
  bannerView_->setFrame(bounds());
}
