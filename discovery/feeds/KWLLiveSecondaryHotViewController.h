#pragma once
// The hot page of the Tindle, Wennick and Quoren variants: the hot list as a grid of live
// cards, two to a row, under the hot feeds' banner pager; pull to refresh, load-more, and
// the bars that follow the scrolling. A label item shows its label buttons (a tapped label
// opens the lives of that label); a card opens the player with the popular swipe list (loop
// type 3); the taps an item carries for its broadcaster open the profile card. No refresh
// timer, and the bars stay where they are when the page shows. Main thread only.
#include <memory>
#include <vector>

#include "discovery/feeds/KWLFeedBars.h"
#include "discovery/feeds/KWLLiveCardStyleViewController.h"
#include "platform/rx/Disposable.h"

class KWLBroadcast;
class KWLHomeCollectionBannerView;
class KWLLiveHotViewModel;
class KWLTag;
class KWLUser;

class KWLLiveSecondaryHotViewController : public KWLLiveCardStyleViewController {
 public:
  static constexpr unsigned long kLoopType = 3;

  explicit KWLLiveSecondaryHotViewController(std::shared_ptr<KWLLiveHotViewModel> viewModel);
  ~KWLLiveSecondaryHotViewController() override;

  void viewDidLoad() override;
  // Scrolls to the top, then refreshes (at once when already there, else after 0.3 s).
  void scrollToTop() override;
  void fetchLivesRefresh(bool refresh) override;
  void showBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast);
  void showProfileOfUser(const std::shared_ptr<KWLUser>& user);
  void showLabel(const std::shared_ptr<KWLTag>& tag);
  // A header of the banner pager's height while there are banners, else none.
  void refreshBanner();
  void showBlankView(bool) {}

  const std::shared_ptr<KWLLiveHotViewModel>& viewModel() const { return viewModel_; }
  const std::shared_ptr<KWLHomeCollectionBannerView>& bannerView() const { return bannerView_; }

  long numberOfItems(ui::CollectionView&, long) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view, ui::IndexPath path) override;
  std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElement(ui::CollectionView& view,
                                                                          const std::string& kind,
                                                                          ui::IndexPath path) override;
  std::optional<ui::Size> sizeForItem(ui::CollectionView&, ui::CollectionViewLayout&, ui::IndexPath path) override;
  void didSelectItem(ui::CollectionView&, ui::IndexPath path) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 private:
  std::shared_ptr<KWLLiveHotViewModel> viewModel_;
  std::shared_ptr<KWLHomeCollectionBannerView> bannerView_;
  KWLFeedBars bars_{*this};
  bool hasLoadData_ = false;
  std::vector<rx::DisposablePtr> subscriptions_;
};
