#pragma once
// The current user's custom-gift records of one kind, newest first, a page at a time: the
// sent kind (0) lists the gold bars given, the received kind (1) the senders. Title
// "自定义礼物记录". Pushed, the table fills the view under the navigation bar; as a sheet over
// the live room (isPresent, set before the view loads) it takes the lower half under its
// own white title bar with a close button, the room staying visible above.
//
// The first page loads when the view loads; pulling down loads it again and replaces the
// list; pulling up at the end loads the next page. Each refresh starts a new generation of
// the list: a reply to a request of an older generation (a load-more sent before the
// refresh, or an earlier refresh) is dropped, so a stale page never lands in the new list.
// A failure leaves the list as it was. Main queue only; replies after the screen has gone
// do nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"

class KWLSponsorRecord;
namespace ui {
class Button;
class Label;
}  // namespace ui

class KWLCustomGiftRecordViewController : public KWLBaseViewController,
                                          public ui::TableViewDataSource,
                                          public ui::TableViewDelegate {
 public:
  static constexpr unsigned long kSentType = 0;
  static constexpr unsigned long kReceivedType = 1;
  static constexpr const char* kSentPath = "/api/v4/getMySendingUserSponsorRecords";
  static constexpr const char* kReceivedPath = "/api/v4/getMyReceivedUserSponsorRecords";
  static constexpr double kSheetBarHeight = 44;

  explicit KWLCustomGiftRecordViewController(unsigned long type);

  unsigned long type() const { return type_; }
  bool isPresent() const { return isPresent_; }
  void setIsPresent(bool present) { isPresent_ = present; }
  const std::vector<std::shared_ptr<KWLSponsorRecord>>& dataArray() const { return dataArray_; }
  const std::optional<std::string>& nextURLPath() const { return nextURLPath_; }
  // No page after the last one shown.
  bool reachedEnd() const { return reachedEnd_; }
  // Pages asked and not yet answered.
  int requestsInFlight() const { return requestsInFlight_; }

  // The first page (nullopt: a refresh) or the page at `nextURL`.
  void loadDataWithNextURL(const std::optional<std::string>& nextURL);
  void refresh() { loadDataWithNextURL(std::nullopt); }
  // The next page, unless the list has reached its end.
  void loadMore();

  ui::TableView& tableView() { return *tableView_; }
  ui::View* navBarView() { return navBarView_.get(); }
  ui::Button* closeButton() { return closeButton_.get(); }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
  bool shouldAutorotate() const override { return isPresent_; }

  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  void didHighlightRow(ui::TableView&, ui::IndexPath path) override;
  void didUnhighlightRow(ui::TableView&, ui::IndexPath path) override;
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;

 private:
  void buildSheetBar();
  void applyPage(const foundation::Value& reply, bool firstPage);

  unsigned long type_;
  bool isPresent_ = false;
  std::vector<std::shared_ptr<KWLSponsorRecord>> dataArray_;
  std::optional<std::string> nextURLPath_;
  bool reachedEnd_ = false;
  std::uint64_t generation_ = 0;
  int requestsInFlight_ = 0;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<ui::View> navBarView_;
  std::shared_ptr<ui::Button> closeButton_;
};
