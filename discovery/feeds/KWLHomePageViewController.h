#pragma once
// The following page of the Watch tab: a grouped table of the following feed — a header
// row ("在直播"), one section per followed user's broadcast (the broadcaster's header
// over the live row; 78 pt above a shared broadcast), and a footer row. Its rows are all
// lives: the photo cards' cell and headers are registered, and the photo operations below
// (action sheet, comments, author's card) are offered to callers, but no row shows a
// photo. A tap on a live row opens the player with the following swipe list (loop type 1). Pull, load-more, the 300 s refresh
// timer and the bars work as in the other feeds; a user who follows nobody is offered the
// recommended users while the page shows. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "discovery/feeds/KWLFeedBars.h"
#include "discovery/feeds/KWLScrollToTopProtocol.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/TableView.h"

class KWLHomePagePhotoCellViewModel;
class KWLHomePageViewModel;
class KWLLiveFollowingBannerView;
class KWLPhoto;
class KWLUser;
namespace foundation {
class Timer;
}

class KWLHomePageViewController : public KWLBaseViewController,
                                  public KWLScrollToTopProtocol,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
 public:
  static constexpr unsigned long kLoopType = 1;

  explicit KWLHomePageViewController(std::shared_ptr<KWLHomePageViewModel> viewModel);
  ~KWLHomePageViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  // A new banner pager with the view model's banners as the table's header.
  void setupHeaderView();
  const std::shared_ptr<KWLLiveFollowingBannerView>& bannerView() const { return bannerView_; }

  void setScrollToTopEnabled(bool enabled) override;
  void scrollToTop() override;
  void startAutoRefresh();
  void stopAutoRefresh();
  void autoRefresh();
  bool isAutoRefreshing() const;
  // Pushes the rank boards (hiding the tab bar): a new KWLRankPageViewController, or what an
  // installed factory makes instead.
  void showRankViewController();
  using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;
  static void setRankViewControllerFactory(ScreenFactory factory);
  // Offers the recommended users to a user who follows nobody (two readMe requests; the
  // screen is presented only while this page may show it).
  void showRecommendUserList();
  // Delete (for the author or a user allowed to) and report, or report only.
  void showPhotoActionSheet(const std::shared_ptr<KWLPhoto>& photo);
  void showPhotoCommentsViewControllerWithPhotoCellViewModel(const std::shared_ptr<KWLHomePagePhotoCellViewModel>& row,
                                                             bool commentImmediately);
  void showUserCard(const std::shared_ptr<KWLUser>& user);
  const std::shared_ptr<ui::View>& backgroundView();
  bool isShowRecommendUsers() const { return isShowRecommendUsers_; }
  void setIsShowRecommendUsers(bool show) { isShowRecommendUsers_ = show; }

  ui::TableView& tableView() { return *tableView_; }
  const std::shared_ptr<KWLHomePageViewModel>& viewModel() const { return viewModel_; }

  long numberOfSections(ui::TableView&) override;
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForHeader(ui::TableView&, long section) override;
  std::optional<double> heightForFooter(ui::TableView&, long) override { return 0.00001; }
  std::shared_ptr<ui::View> viewForHeader(ui::TableView&, long section) override;
  bool shouldHighlightRow(ui::TableView&, ui::IndexPath path) override;
  void didSelectRow(ui::TableView& table, ui::IndexPath path) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 private:
  void loadMore();

  std::shared_ptr<KWLHomePageViewModel> viewModel_;
  std::shared_ptr<ui::View> backgroundView_;
  rx::DisposablePtr recommendRequest_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<KWLLiveFollowingBannerView> bannerView_;
  std::shared_ptr<foundation::Timer> autoRefreshTimer_;
  KWLFeedBars bars_{*this};
  bool hasLoadData_ = false;
  bool scrollsToTop_ = true;  // kept until the list exists
  bool isShowRecommendUsers_ = true;
  std::vector<rx::DisposablePtr> subscriptions_;
  std::vector<foundation::Observer> observers_;
};
