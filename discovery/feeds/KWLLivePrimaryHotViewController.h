#pragma once
// The hot page of the Watch tab in list style: one section per row of the hot list — the
// label buttons, the bar back to the popular list, and per broadcast its broadcaster's
// header over a full-width live row. It starts in the popular mode; a pull (or a Watch-tab
// re-tap) switches to the recommended mode and shows the server's tip over the back bar,
// whose tap returns to the popular list. A 300 s timer refreshes in the current mode while
// the app is active; a row opens the player with the popular swipe list (loop type 3).
// Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "discovery/feeds/KWLFeedBars.h"
#include "discovery/feeds/KWLLiveReload.h"
#include "discovery/feeds/KWLScrollToTopProtocol.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/TableView.h"

class KWLBroadcast;
class KWLLiveHotViewModel;
class KWLLiveFollowingBannerView;
class KWLTag;
namespace foundation {
class Timer;
}

class KWLLivePrimaryHotViewController : public KWLBaseViewController,
                                        public KWLScrollToTopProtocol,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
 public:
  static constexpr unsigned long kLoopType = 3;

  explicit KWLLivePrimaryHotViewController(std::shared_ptr<KWLLiveHotViewModel> viewModel);
  ~KWLLivePrimaryHotViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // KWLScrollToTopProtocol
  void setScrollToTopEnabled(bool enabled) override;
  void scrollToTop() override;

  void startAutoRefresh();
  void stopAutoRefresh();
  void autoRefresh();
  bool isAutoRefreshing() const;
  void BackToAllLiveBroadcast();
  void showBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast);

  const std::shared_ptr<KWLLiveHotViewModel>& viewModel() const { return viewModel_; }
  ui::TableView& tableView() { return *tableView_; }
  // The banner pager heading the list; null until banners arrive.
  const std::shared_ptr<KWLLiveFollowingBannerView>& bannerView() const { return bannerView_; }
  bool cellRefreshed() const { return cellRefreshed_; }
  bool hasLoadData() const { return hasLoadData_; }

  // ui::TableViewDataSource / ui::TableViewDelegate
  long numberOfSections(ui::TableView&) override;
  long numberOfRows(ui::TableView&, long) override { return 1; }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForHeader(ui::TableView&, long section) override;
  std::optional<double> heightForFooter(ui::TableView&, long) override { return 0.0001; }
  std::shared_ptr<ui::View> viewForHeader(ui::TableView&, long section) override;
  bool shouldHighlightRow(ui::TableView&, ui::IndexPath path) override;
  void didSelectRow(ui::TableView& table, ui::IndexPath path) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 private:
  void bindViewModel();
  void pullHandler();
  void openLabel(const std::shared_ptr<KWLTag>& tag);

  std::shared_ptr<KWLLiveHotViewModel> viewModel_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<KWLLiveFollowingBannerView> bannerView_;
  std::shared_ptr<foundation::Timer> autoRefreshTimer_;
  KWLFeedBars bars_{*this};
  bool hasLoadData_ = false;
  bool scrollsToTop_ = true;  // kept until the list exists
  bool cellRefreshed_ = false;
  bool refreshed_ = false;
  bool showRefreshHeader_ = false;
  KWLLiveReload tipStr_;
  std::vector<rx::DisposablePtr> subscriptions_;
  std::vector<foundation::Observer> observers_;
};
