#pragma once
// The user search screen, presented modally in its own navigation controller with the
// query field as the bar's title view: friend suggestions in titled sections ("通讯录好友
// （3）") with a follow-all button on the first, then the results of a search as one list
// with a load-more footer, "没有搜索到相关信息" when a search finds nobody and an empty view
// when there are no suggestions. A row opens the user's profile card. Cancel, and the
// player starting, close the screen. Main queue only.
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "discovery/search/KWLSearchViewModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/TableView.h"

class KWLEmptyView;
class KWLSearchBar;
namespace ui {
class Button;
class Label;
}

class KWLSearchViewController : public KWLBaseViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
 public:
  explicit KWLSearchViewController(std::shared_ptr<KWLSearchViewModel> viewModel);
  ~KWLSearchViewController() override;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  const std::shared_ptr<KWLSearchViewModel>& viewModel() const { return viewModel_; }
  KWLSearchBar& searchBar() { return *searchBar_; }
  ui::TableView& tableView() { return *tableView_; }
  // The follow-all button of the first section's header; null before one was built.
  const std::shared_ptr<ui::Button>& followAllBtn() const { return followAllBtn_; }
  // Null until first shown.
  const std::shared_ptr<ui::View>& emptyView() const { return emptyView_; }
  const std::shared_ptr<KWLEmptyView>& blankView() const { return blankView_; }

  void searchBarSearchButtonClicked();
  void searchBarCancelButtonClicked();
  void showBlankView(bool show);
  void showSearchEmptyView(bool show);
  void followAll();

  long numberOfSections(ui::TableView&) override;
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForHeader(ui::TableView&, long section) override;
  std::optional<double> heightForFooter(ui::TableView&, long) override { return 0.001; }
  std::shared_ptr<ui::View> viewForHeader(ui::TableView&, long section) override;
  void didSelectRow(ui::TableView& table, ui::IndexPath path) override;
  void scrollViewWillBeginDragging(ui::ScrollView&) override;

 private:
  void setFollowAllSelected(bool selected);

  std::shared_ptr<KWLSearchViewModel> viewModel_;
  std::shared_ptr<KWLSearchBar> searchBar_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<ui::Button> followAllBtn_;
  std::shared_ptr<ui::View> emptyView_;
  std::shared_ptr<KWLEmptyView> blankView_;
  std::vector<rx::DisposablePtr> subscriptions_;
  foundation::Observer playerObserver_;
};
