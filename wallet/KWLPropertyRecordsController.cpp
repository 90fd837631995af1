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
#include "wallet/KWLPropertyPageTableView.h"

namespace {

using Self = KWLPropertyRecordsController;
constexpr const char* kCellID = "KWLPRRecordCell";

struct Configuration {
  const char* title;
  const char* url;
  const char* keyPath;
};

const Configuration& configurationOf(unsigned type) {
  static const Configuration table[] = {
      {"赞的历史记录", "/api/v4/getMyLikeToStationNotes", "data.deposits"},
      {"台券历史记录", "/api/v4/getMyTransactionRecords", "data.transaction_records"},
      {"金条历史记录", "/api/v4/getMyBarPurchases", "data.bar_purchases"},
  };
  return table[(type >= 1 && type <= 3 ? type : 1) - 1];
}

std::shared_ptr<Self> lock(const std::weak_ptr<ui::Responder>& weak) { return std::static_pointer_cast<Self>(weak.lock()); }

std::string signedAmount(std::int64_t v) { return (v > 0 ? "+" : "") + kwl_formatStringWithComma(v); }

// "2026-12-14T15:46:36Z" and the like, shown to the minute.
std::string shortDate(const foundation::Value& record) {
  std::string text = foundation::textAt(record, "created_on").value_or("");
  if (text.size() >= 16 && text[10] == 'T') text[10] = ' ';
  return text.substr(0, 16);
}

}  // namespace

std::shared_ptr<Self> Self::initLikesRecordsController() { return std::make_shared<Self>(1); }
std::shared_ptr<Self> Self::initTaiNotesRecordsController() { return std::make_shared<Self>(2); }
std::shared_ptr<Self> Self::initGoldBarPurchaseRecordsController() { return std::make_shared<Self>(3); }

Self::KWLPropertyRecordsController(unsigned type) : type_(type >= 1 && type <= 3 ? type : 1) {}

const std::string& Self::dataURL() const {
  static const std::string urls[] = {configurationOf(1).url, configurationOf(2).url, configurationOf(3).url};
  return urls[type_ - 1];
}

std::vector<KWLPropertyRecordRow> Self::rowsFromRecords(unsigned type, const foundation::Value& records) {
  std::vector<KWLPropertyRecordRow> rows;
  if (!records.is_array()) return rows;
  for (const auto& r : records) {
    if (!r.is_object()) continue;
    KWLPropertyRecordRow row;
    if (type == 1) {
      row.title = foundation::textAt(r, "source_type_description").value_or(KWLLocalizedString("赞兑换台券"));
      const auto likes = foundation::integerAt(r, "extra.n_likes");
      row.detail = (likes ? kwl_localizedFormat("%@赞", {kwl_formatStringWithComma(*likes)}) + "  " : std::string()) +
                   shortDate(r);
      row.amount = signedAmount(foundation::integerAt(r, "station_note").value_or(0)) + KWLLocalizedString("台券");
    } else if (type == 2) {
      row.title = foundation::textAt(r, "channel_description").value_or("");
      row.detail = shortDate(r);
      row.amount = signedAmount(foundation::integerAt(r, "station_note_amount").value_or(0)) + KWLLocalizedString("台券");
    } else {
      row.title = KWLLocalizedString("购置金条");
      row.detail = foundation::textAt(r, "payment_method_description").value_or("") + "  " + shortDate(r);
      row.amount = kwl_formatStringWithComma(foundation::integerAt(r, "n_bars").value_or(0)) + KWLLocalizedString("金条");
    }
    rows.push_back(std::move(row));
  }
  return rows;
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
  table_->registerCell(kCellID, [](const std::string& id) {
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, id);
  });
  auto self = weakAs<Self>();
  table_->setDataSource(self);
  table_->setDelegate(self);
  view()->addSubview(table_);
  emptyView_ = std::make_shared<KWLEmptyView>(ui::Rect{0, 0, 0, 0});
  view()->addSubview(emptyView_);

  std::weak_ptr<ui::Responder> weak = weak_from_this();
  const std::string keyPath = configurationOf(type_).keyPath;
  KWLNetworkingManager::postRequestWithPath(
      dataURL(), nullptr,
      [weak, keyPath](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        const auto* records = foundation::findPath(reply, keyPath);
        self->rows_ = rowsFromRecords(self->type_, records ? *records : foundation::Value());
        self->table_->reloadData();
        self->emptyView_->setHidden(!self->rows_.empty());
      },
      [](const net::HttpError&) {});
}

void Self::viewDidLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  const double top = navigationController() ? 64 : 0;
  table_->setFrame({0, top, b.width(), b.height() - top});
  emptyView_->setFrame({0, top, b.width(), b.height() - top});
}

std::shared_ptr<ui::TableViewCell> Self::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = table.dequeueReusableCell(kCellID, path);
  if (path.row >= static_cast<long>(rows_.size())) return cell;
  const auto& row = rows_[static_cast<std::size_t>(path.row)];
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->textLabel().setText(row.title + "    " + row.amount);
  cell->textLabel().setFont(KWLConfig::baseRegularFontWithSize(15));
  if (auto* detail = cell->detailTextLabel()) {
    detail->setText(row.detail);
    detail->setTextColor(ui::Color::rgb255(150, 150, 150));
  }
  return cell;
}
