/*
 * Shows one of three record lists, chosen by a type number from 1 to 3 that picks the title,
 * request path, reply key path, model class and cell class. Loading the view builds the table and
 * the cover above it, then sends the request; the reply goes through setRecords into the vector
 * for that type, and the table then reads it back through numberOfRecords and cellForRow. The
 * other two vectors stay empty unless a caller changes them through the type's own path. Callbacks
 * hold the screen weakly, so a reply that comes after it is gone is dropped.
 */
#include "wallet/KWLPropertyRecordsController.h"

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEmptyView.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "models/base/KWLBaseModel.h"
#include "models/wallet/KWLBarPurchase.h"
#include "models/wallet/KWLDeposit.h"
#include "models/wallet/KWLPRTaiNoteRecord.h"
#include "wallet/KWLPRGoldBarPurchaseCell.h"
#include "wallet/KWLPRLikesCell.h"
#include "wallet/KWLPRTaiNoteCell.h"
#include "wallet/KWLPropertyPageTableView.h"

namespace {

using Self = KWLPropertyRecordsController;

// The pointers refer to string literals, so an entry can be read at any time without copying.
struct Configuration {
  const char* title;
  const char* url;
  const char* keyPath;
};

// A type outside 1 to 3 falls back to the first entry: 3 reads index 2, while 0 or 7 becomes 1 and
// reads index 0. The table order must match the type numbers used in the switches below.
const Configuration& configurationOf(unsigned type) {
  static const Configuration table[] = {
      {"赞的历史记录", "/api/v4/getMyLikeToStationNotes", "data.deposits"},
      {"台券历史记录", "/api/v4/getMyTransactionRecords", "data.transaction_records"},
      {"金条历史记录", "/api/v4/getMyBarPurchases", "data.bar_purchases"},
  };
  return table[(type >= 1 && type <= 3 ? type : 1) - 1];
}

// The cast is unchecked, so the weak pointer must come from this class. An expired one yields
// null, which callers test before use.
std::shared_ptr<Self> lock(const std::weak_ptr<ui::Responder>& weak) { return std::static_pointer_cast<Self>(weak.lock()); }

// Keeps the order of the reply but may return fewer models than there were entries: an array of
// two objects and a number gives two. Anything but an array gives an empty list.
template <class M>
std::vector<std::shared_ptr<M>> modelsOf(const foundation::Value& records) {
  std::vector<std::shared_ptr<M>> models;
  if (!records.is_array()) return models;
  for (const auto& r : records) {
    if (r.is_object()) models.push_back(KWLBaseModel::objectWithKeyValues<M>(r));
  }
  return models;
}

}  // namespace

std::shared_ptr<Self> Self::initLikesRecordsController() { return std::make_shared<Self>(1); }
std::shared_ptr<Self> Self::initTaiNotesRecordsController() { return std::make_shared<Self>(2); }
std::shared_ptr<Self> Self::initGoldBarPurchaseRecordsController() { return std::make_shared<Self>(3); }

// Clamping here keeps type_ within 1 to 3 for good, which the index in dataURL relies on.
Self::KWLPropertyRecordsController(unsigned type) : type_(type >= 1 && type <= 3 ? type : 1) {}

const std::string& Self::dataURL() const {
  // Static strings let the method return a reference that outlives the call.
  static const std::string urls[] = {configurationOf(1).url, configurationOf(2).url, configurationOf(3).url};
  return urls[type_ - 1];
}

long Self::numberOfRecords() const {
  switch (type_) {
    case 1: return static_cast<long>(deposits_.size());
    case 2: return static_cast<long>(taiNoteRecords_.size());
    default: return static_cast<long>(barPurchases_.size());
  }
}

// Replaces the list instead of appending, so a second reply leaves no old rows behind. The case
// must agree with numberOfRecords and cellForRow.
void Self::setRecords(const foundation::Value& records) {
  switch (type_) {
    case 1: deposits_ = modelsOf<KWLDeposit>(records); break;
    case 2: taiNoteRecords_ = modelsOf<KWLPRTaiNoteRecord>(records); break;
    default: barPurchases_ = modelsOf<KWLBarPurchase>(records); break;
  }
}

void Self::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString(configurationOf(type_).title));
  if (type_ == 3) {
    std::weak_ptr<ui::Responder> weakSelf = weak_from_this();
    auto gifts = ui::BarButtonItem::withTitle(KWLLocalizedString("礼物历史"), ui::BarButtonItemStyle::Plain,
                                              [weakSelf](ui::BarButtonItem&) {
                                                auto self = lock(weakSelf);
                                                auto records = KWLShellHooks::makeReceivedCustomGiftRecords();
                                                // The push needs a live screen, a controller from
                                                // the hook and a navigation stack; if one is absent,
                                                // the tap does nothing.
                                                if (self && records && self->navigationController()) {
                                                  self->navigationController()->pushViewController(records, true);
                                                }
                                              });
    navigationItem().setRightBarButtonItem(gifts);
  }
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
  table_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  table_->setTableFooterView(std::make_shared<ui::View>(ui::Rect{0, 0, 0, 0}));
  auto self = weakAs<Self>();
  table_->setDataSource(self);
  table_->setDelegate(self);
  view()->addSubview(table_);
  emptyView_ = std::make_shared<KWLEmptyView>(ui::Rect{0, 0, 0, 0});
  // Added after the table so that it is drawn above it; its zero frame is replaced in
  // viewDidLayoutSubviews.
  view()->addSubview(emptyView_);

  std::weak_ptr<ui::Responder> weak = weak_from_this();
  const std::string keyPath = configurationOf(type_).keyPath;
  KWLNetworkingManager::postRequestWithPath(
      dataURL(), nullptr,
      [weak, keyPath](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        const auto* records = foundation::findPath(reply, keyPath);
        // A reply without the key path is treated as having no records. The list must be filled
        // before reloadData, because the table asks for its row count from it.
        self->setRecords(records ? *records : foundation::Value());
        self->table_->reloadData();
        self->emptyView_->setHidden(self->numberOfRecords() > 0);
      },
      [](const net::HttpError&) {});
}

void Self::viewDidLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  // Inside a navigation controller the top 64 are left free, so a view 600 high gives the table
  // and the cover 536.
  const double top = navigationController() ? 64 : 0;
  table_->setFrame({0, top, b.width(), b.height() - top});
  emptyView_->setFrame({0, top, b.width(), b.height() - top});
}

std::shared_ptr<ui::TableViewCell> Self::cellForRow(ui::TableView& table, ui::IndexPath path) {
  const auto row = static_cast<std::size_t>(path.row);
  std::shared_ptr<KWLPRRecordCell> cell;
  if (type_ == 1) {
    auto likes = KWLPRLikesCell::cellForTableView(table);
    // The bounds test lets a row beyond the list return a cell with no record set instead of
    // reading past the end.
    if (row < deposits_.size()) likes->setDeposit(deposits_[row]);
    cell = likes;
  } else if (type_ == 2) {
    auto notes = KWLPRTaiNoteCell::cellForTableView(table);
    if (row < taiNoteRecords_.size()) notes->setTaiNoteRecord(taiNoteRecords_[row]);
    cell = notes;
  } else {
    auto bars = KWLPRGoldBarPurchaseCell::cellForTableView(table);
    if (row < barPurchases_.size()) bars->setBarPurchase(barPurchases_[row]);
    cell = bars;
  }
  if (path.row == 0) cell->lineView().setHidden(true);
  return cell;
}
