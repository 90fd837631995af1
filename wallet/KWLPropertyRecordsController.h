#pragma once
// One of three histories of the user's property as a plain list, one request each:
// 1 likes exchanged for Tai notes ("赞的历史记录", getMyLikeToStationNotes), 2 Tai-note
// transactions ("台券历史记录", getMyTransactionRecords), 3 gold-bar purchases
// ("金条历史记录", getMyBarPurchases). An empty cover lies over the list until a reply
// with at least one record arrives; a failed request leaves it. Rows show the kind, its
// description and date, and the amount; the first row has no divider. Main queue only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"

class KWLEmptyView;

// One row of a history, read from a record of the reply.
struct KWLPropertyRecordRow {
  std::string title;     // the kind
  std::string detail;    // description and date
  std::string amount;    // grouped, with its sign
};

class KWLPropertyRecordsController : public KWLBaseViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
 public:
  static std::shared_ptr<KWLPropertyRecordsController> initLikesRecordsController();
  static std::shared_ptr<KWLPropertyRecordsController> initTaiNotesRecordsController();
  static std::shared_ptr<KWLPropertyRecordsController> initGoldBarPurchaseRecordsController();
  explicit KWLPropertyRecordsController(unsigned type);

  unsigned type() const { return type_; }
  const std::string& dataURL() const;
  const std::vector<KWLPropertyRecordRow>& rows() const { return rows_; }
  KWLEmptyView& emptyView() { return *emptyView_; }
  ui::TableView& tableView() { return *table_; }
  // The rows of a reply's records for `type`; records that are not dictionaries are skipped.
  static std::vector<KWLPropertyRecordRow> rowsFromRecords(unsigned type, const foundation::Value& records);

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  long numberOfRows(ui::TableView&, long) override { return static_cast<long>(rows_.size()); }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 54; }

 private:
  unsigned type_;
  std::vector<KWLPropertyRecordRow> rows_;
  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<KWLEmptyView> emptyView_;
};
