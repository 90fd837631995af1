#pragma once
// The section header of the card-style grids that holds the banner pager, filling it on a
// white background. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CollectionReusableView.h"

class KWLLiveFollowingBannerModel;
class KWLLiveFollowingBannerView;

class KWLHomeCollectionBannerView : public ui::CollectionReusableView {
 public:
  explicit KWLHomeCollectionBannerView(std::string reuseIdentifier);
  // Hands the banners to the pager.
  void bannerInfo(std::vector<std::shared_ptr<KWLLiveFollowingBannerModel>> banners);
  KWLLiveFollowingBannerView& bannerView() { return *bannerView_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<KWLLiveFollowingBannerView> bannerView_;
};
