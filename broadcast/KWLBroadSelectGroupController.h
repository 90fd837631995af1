#pragma once
// The broadcaster's chooser of the chat groups they created, pushed by the pre-broadcast
// options: it lists the server's conversations created by the signed-in user page by page
// (the next page's path comes from the previous reply, "meta.next_url"; a reply without
// one ends the list), lets the user tick any number of rows, and hands the ticked groups
// back through `selectedGroupBlock` on confirm (nil when none is ticked) or nil on back,
// then pops itself. A failed page shows nothing and keeps what was loaded. Main queue only;
// a reply that arrives after the screen is gone does nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/ui/TableView.h"

class KWLChatGroup;
namespace ui {
class Button;
}

class KWLBroadSelectGroupController : public KWLBaseViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
 public:
  using Groups = std::optional<std::vector<std::shared_ptr<KWLChatGroup>>>;
  static constexpr const char* kFirstPagePath = "/api/v4/getConversationsCreatedByMe";
  static constexpr const char* kCellIdentifier = "KWLBroadSelectGroupController";
  static constexpr double kRowHeight = 66;
  // How close to the end of the list a scroll asks for the next page (points).
  static constexpr double kNextPageDistance = 40;

  KWLBroadSelectGroupController() = default;
  ~KWLBroadSelectGroupController() override;

  void setSelectedGroupBlock(std::function<void(Groups)> block) { selectedGroupBlock_ = std::move(block); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // The first page (nullopt) or the page at `path`; nothing while a load is under way.
  void loadGroup(const std::optional<std::string>& path);
  void confirmSelection();
  void updateConfirmButton();
  void backAction();

  const std::vector<std::shared_ptr<KWLChatGroup>>& groups() const { return groups_; }
  const std::vector<bool>& selectedMarks() const { return marks_; }
  const std::optional<std::string>& nextURL() const { return nextURL_; }
  bool isRefresh() const { return isRefresh_; }
  ui::TableView& tableView() { return *tableView_; }
  ui::Button& confirmButton() { return *confirmButton_; }

  // TableViewDataSource
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  // TableViewDelegate
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;
  void didDeselectRow(ui::TableView&, ui::IndexPath path) override;
  void didHighlightRow(ui::TableView&, ui::IndexPath path) override;
  void didUnhighlightRow(ui::TableView&, ui::IndexPath path) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;

 private:
  void mark(long row, bool ticked);

  std::function<void(Groups)> selectedGroupBlock_;
  std::vector<std::shared_ptr<KWLChatGroup>> groups_;
  std::vector<bool> marks_;
  std::optional<std::string> nextURL_;
  bool isRefresh_ = false;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<ui::Button> confirmButton_;
};
