#pragma once
// The screen of one ranked user list: a table of rank rows with pull-to-refresh and a
// load-more footer, the empty view with the list's tip, and a top warning bar half a
// second after a request failed (the server's text, else "请检查网络连接"). A tap opens the
// player for a live user (the list's loop type) and the profile card otherwise. The list's
// first page is requested when the view first loads. Main queue only.
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "discovery/feeds/KWLScrollToTopProtocol.h"
#include "discovery/ranks/KWLRankBaseViewModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/TableView.h"

class KWLEmptyView;
class KWLUser;

class KWLRankViewController : public KWLBaseViewController,
                              public KWLScrollToTopProtocol,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
 public:
  explicit KWLRankViewController(std::shared_ptr<KWLRankBaseViewModel> viewModel);
  ~KWLRankViewController() override;

  void viewDidLoad() override;
  const std::shared_ptr<KWLRankBaseViewModel>& viewModel() const { return viewModel_; }
  ui::TableView& tableView() { return *tableView_; }
  // Null until first shown.
  const std::shared_ptr<KWLEmptyView>& emptyView() const { return emptyView_; }

  void scrollToTop() override;
  void setScrollToTopEnabled(bool enabled) override;
  void showBlankView(bool show);
  void showProfile(const std::shared_ptr<KWLUser>& user);
  void showBroadcastByID(std::int64_t broadcastID, unsigned long loopType);

  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  void didHighlightRow(ui::TableView& table, ui::IndexPath path) override;
  void didUnhighlightRow(ui::TableView& table, ui::IndexPath path) override;
  void didSelectRow(ui::TableView& table, ui::IndexPath path) override;

 private:
  void handleReload(const KWLRankReload& reload);

  std::shared_ptr<KWLRankBaseViewModel> viewModel_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<KWLEmptyView> emptyView_;
  std::vector<rx::DisposablePtr> subscriptions_;
  foundation::Observer languageObserver_;
  std::shared_ptr<foundation::Timer> warningTimer_;
  bool scrollsToTop_ = false;
};
