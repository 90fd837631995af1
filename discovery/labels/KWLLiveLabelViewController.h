#pragma once
// The lives of one label: the label's picture and description as the table's header, a
// section per live broadcast (the broadcaster's header over the live row; a tap opens the
// player with the popular swipe list, loop type 3), then "未开播的主播" with the label's
// broadcasters who are not live (ranked-user rows with a follow button; a tap opens the
// profile card), loaded page by page.
// Main thread only.
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "discovery/labels/KWLLiveLabelViewModel.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/TableView.h"

class KWLLiveLabelViewController : public KWLBaseViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
 public:
  explicit KWLLiveLabelViewController(std::shared_ptr<KWLLiveLabelViewModel> viewModel);
  ~KWLLiveLabelViewController() override;

  void viewDidLoad() override;
  ui::TableView& tableView() { return *tableView_; }
  const std::shared_ptr<KWLLiveLabelViewModel>& viewModel() const { return viewModel_; }
  // The header of the label: nil without a picture.
  std::shared_ptr<ui::View> headerViewWithTag(const std::shared_ptr<KWLTag>& tag) const;

  long numberOfSections(ui::TableView&) override;
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForHeader(ui::TableView&, long section) override;
  std::optional<double> heightForFooter(ui::TableView&, long) override { return 0.0001; }
  std::shared_ptr<ui::View> viewForHeader(ui::TableView&, long section) override;
  void didSelectRow(ui::TableView& table, ui::IndexPath path) override;
  void didHighlightRow(ui::TableView& table, ui::IndexPath path) override;
  void didUnhighlightRow(ui::TableView& table, ui::IndexPath path) override;

 private:
  const KWLLabelSection* section(long index) const;

  std::shared_ptr<KWLLiveLabelViewModel> viewModel_;
  std::shared_ptr<ui::TableView> tableView_;
  std::vector<rx::DisposablePtr> subscriptions_;
};
