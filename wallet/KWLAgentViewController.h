#pragma once
// "我旗下的直播台": an agent's team. A header with "台券总额" and the total, the current
// members ("团队成员", white, each with the swipe button "删除") and the former ones
// ("已解除的成员", grey, not editable), each row the member's name, station number, bio and
// earned Tai notes. A tap on a current member opens the member's profile card (the share
// and the end of the relation are set there). A removal takes the row away when the
// server agreed; a refusal keeps it and shows the server's text. With no members a blank
// cover says "您还没有团队成员"; "添加直播台 »" under the first section and on the cover
// presents the user search.
// The one load runs when the view loads. Main queue only.
#include <memory>

#include "app/ui/KWLBaseViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

class KWLAgentViewModel;
namespace ui {
class Label;
}

class KWLAgentViewController : public KWLBaseViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::SwipeTableViewCellDelegate {
 public:
  explicit KWLAgentViewController(std::shared_ptr<KWLAgentViewModel> viewModel);
  KWLAgentViewModel& viewModel() { return *viewModel_; }
  ui::TableView& tableView() { return *table_; }
  ui::Label& totalStationNotesLabel() { return *total_; }
  std::shared_ptr<ui::View> emptyView() const { return emptyView_; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  // The swipe button of the row at `path`.
  void deleteRow(ui::IndexPath path);

  long numberOfSections(ui::TableView&) override;
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForHeader(ui::TableView&, long) override { return 40; }
  std::optional<std::string> titleForHeader(ui::TableView&, long section) override;
  std::optional<double> heightForFooter(ui::TableView&, long) override { return 30; }
  std::shared_ptr<ui::View> viewForFooter(ui::TableView&, long section) override;
  bool shouldHighlightRow(ui::TableView&, ui::IndexPath path) override;
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;
  void didTriggerRightButton(ui::TableViewCell& cell, std::size_t index) override;
  // The user search, where broadcasters are found and invited, presented over the screen.
  void presentUserSearch();

 private:
  void reloaded(bool ok);
  void showTotal();
  std::shared_ptr<KWLAgentViewModel> viewModel_;
  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<ui::Label> total_;
  std::shared_ptr<ui::View> emptyView_;
};
