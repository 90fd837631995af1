#pragma once
// The recent page of the Watch tab: the recently started broadcasts as a grid of square
// covers, three to a row, paged with the load-more footer; a pull refreshes (once) and
// restarts the 300 s refresh timer; an empty list shows the blank view; an item opens the
// player with the recent swipe list (loop type 2). Main thread only.
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "discovery/feeds/KWLFeedBars.h"
#include "discovery/feeds/KWLScrollToTopProtocol.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"

class KWLBlankView;
class KWLHomeCollectionBannerView;
class KWLBroadcast;
class KWLLiveRecentViewModel;
namespace foundation {
class Timer;
}

class KWLLiveRecentViewController : public KWLBaseViewController,
                                    public KWLScrollToTopProtocol,
                                    public ui::CollectionViewDataSource,
                                    public ui::CollectionViewDelegate {
 public:
  static constexpr unsigned long kLoopType = 2;

  explicit KWLLiveRecentViewController(std::shared_ptr<KWLLiveRecentViewModel> viewModel);
  ~KWLLiveRecentViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void setScrollToTopEnabled(bool enabled) override;
  void scrollToTop() override;
  void fetchLivesRefresh(bool refresh);
  void startAutoRefresh();
  void stopAutoRefresh();
  void autoRefresh();
  bool isAutoRefreshing() const;
  void showBlankView(bool show);
  void showBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast);
  // A header a quarter of the screen width high while the recent feed has banners, else none.
  void refreshBanner();
  const std::shared_ptr<KWLHomeCollectionBannerView>& bannerView() const { return bannerView_; }

  ui::CollectionView& collectionView() { return *collectionView_; }
  // The empty-list view, null until first shown.
  const std::shared_ptr<KWLBlankView>& blankView() const { return blankView_; }
  bool hasLoadData() const { return hasLoadData_; }

  long numberOfItems(ui::CollectionView&, long) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view, ui::IndexPath path) override;
  std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElement(ui::CollectionView& view,
                                                                          const std::string& kind,
                                                                          ui::IndexPath path) override;
  void didSelectItem(ui::CollectionView&, ui::IndexPath path) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 private:
  std::shared_ptr<KWLLiveRecentViewModel> viewModel_;
  std::shared_ptr<ui::CollectionView> collectionView_;
  std::shared_ptr<ui::CollectionViewFlowLayout> layout_;
  std::shared_ptr<KWLHomeCollectionBannerView> bannerView_;
  std::shared_ptr<KWLBlankView> blankView_;
  std::shared_ptr<foundation::Timer> autoRefreshTimer_;
  KWLFeedBars bars_{*this};
  bool hasLoadData_ = false;
  bool scrollsToTop_ = true;  // kept until the list exists
  std::vector<rx::DisposablePtr> subscriptions_;
  std::vector<foundation::Observer> observers_;
};
