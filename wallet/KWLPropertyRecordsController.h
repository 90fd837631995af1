#pragma once
// One of three histories of the user's property as a plain list, one request each:
// 1 likes exchanged for Tai notes ("赞的历史记录", getMyLikeToStationNotes), 2 Tai-note
// transactions ("台券历史记录", getMyTransactionRecords), 3 gold-bar purchases
// ("金条历史记录", getMyBarPurchases). An empty cover lies over the list until a reply
// with at least one record arrives; a failed request leaves it. Each record becomes its
// model (KWLDeposit, KWLPRTaiNoteRecord, KWLBarPurchase) and its row shows the kind as the
// server describes it, the date and the amount; the first row has no divider. Main queue only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"

class KWLBarPurchase;
class KWLDeposit;
class KWLEmptyView;
class KWLPRTaiNoteRecord;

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
  // The records of the last reply: the list of this screen's type holds them.
  long numberOfRecords() const;
  const std::vector<std::shared_ptr<KWLDeposit>>& deposits() const { return deposits_; }
  const std::vector<std::shared_ptr<KWLPRTaiNoteRecord>>& taiNoteRecords() const { return taiNoteRecords_; }
  const std::vector<std::shared_ptr<KWLBarPurchase>>& barPurchases() const { return barPurchases_; }
  KWLEmptyView& emptyView() { return *emptyView_; }
  ui::TableView& tableView() { return *table_; }
  // Reads a reply's records for this type; records that are not dictionaries are skipped.
  void setRecords(const foundation::Value& records);

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  long numberOfRows(ui::TableView&, long) override { return numberOfRecords(); }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 54; }

 private:
  unsigned type_;
  std::vector<std::shared_ptr<KWLDeposit>> deposits_;
  std::vector<std::shared_ptr<KWLPRTaiNoteRecord>> taiNoteRecords_;
  std::vector<std::shared_ptr<KWLBarPurchase>> barPurchases_;
  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<KWLEmptyView> emptyView_;
};
