#pragma once
// The hot page of the Tindle, Wennick and Quoren variants: the hot list as a grid of live
// cards, two to a row, on the patterned background; pull to refresh, load-more, and the bars
// that follow the scrolling. A card opens the player with the popular swipe list (loop type
// 3). Main thread only.
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "discovery/feeds/KWLFeedBars.h"
#include "discovery/feeds/KWLScrollToTopProtocol.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/CollectionView.h"

class KWLBroadcast;
class KWLLiveHotViewModel;

class KWLLiveSecondaryHotViewController : public KWLBaseViewController,
                                          public KWLScrollToTopProtocol,
                                          public ui::CollectionViewDataSource,
                                          public ui::CollectionViewDelegate {
 public:
  static constexpr unsigned long kLoopType = 3;

  explicit KWLLiveSecondaryHotViewController(std::shared_ptr<KWLLiveHotViewModel> viewModel);
  ~KWLLiveSecondaryHotViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void setScrollToTopEnabled(bool enabled) override;
  void scrollToTop() override;
  void fetchLivesRefresh(bool refresh);
  void showBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast);

  ui::CollectionView& collectionView() { return *collectionView_; }
  const std::shared_ptr<KWLLiveHotViewModel>& viewModel() const { return viewModel_; }

  long numberOfItems(ui::CollectionView&, long) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view, ui::IndexPath path) override;
  void didSelectItem(ui::CollectionView&, ui::IndexPath path) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 private:
  std::shared_ptr<KWLLiveHotViewModel> viewModel_;
  std::shared_ptr<ui::CollectionView> collectionView_;
  KWLFeedBars bars_{*this};
  bool hasLoadData_ = false;
  bool scrollsToTop_ = true;
  std::vector<rx::DisposablePtr> subscriptions_;
};
