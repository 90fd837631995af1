/*
 * Lets the user trade Tai notes for gold bars and keeps the displayed balance in step with the
 * server's answers. Loading the view builds the header, table and waiting view, then fetches the
 * packages that fill the rows. A tap on a row leads to exchangeWithPackage, which checks the
 * balance, asks for confirmation and posts the order. A successful reply lowers balance_, redraws
 * it and passes the new value to the owner's callback. The labels and the waiting view exist only
 * after viewDidLoad, so nothing that touches them may run earlier.
 */
#include "wallet/KWLTaiExchangeGoldTableViewController.h"

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLWaitingView.h"
#include "models/base/KWLBaseModel.h"
#include "models/wallet/KWLGoldBarPackage.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "wallet/KWLPropertyPageTableView.h"

namespace {
using Self = KWLTaiExchangeGoldTableViewController;
// Registration and dequeuing must use the same identifier, or the table cannot find the factory
// for its cells.
constexpr const char* kCellID = "KWLPropertyGoldBarCell";
std::shared_ptr<Self> lock(const std::weak_ptr<ui::Responder>& weak) { return std::static_pointer_cast<Self>(weak.lock()); }
}  // namespace

// An empty balance means it is not known, which differs from zero: the label stays blank and an
// exchange is refused.
Self::KWLTaiExchangeGoldTableViewController(std::optional<std::int64_t> balance) : balance_(balance) {}

void Self::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("购置金条"));
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
  table_->setBounces(false);
  // Value1 is the style with a second label at the right edge, where cellForRow puts the price.
  table_->registerCell(kCellID, [](const std::string& id) {
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, id);
  });
  auto self = weakAs<Self>();
  table_->setDataSource(self);
  table_->setDelegate(self);
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, view()->bounds().width(), 146});
  header->setBackgroundColor(ui::Color::whiteColor());
  auto caption = std::make_shared<ui::Label>(ui::Rect{0, 30, header->bounds().width(), 20});
  caption->setTextAlignment(ui::TextAlignment::Center);
  caption->setText(KWLLocalizedString("可用台券"));
  caption->setTextColor(ui::Color::rgb255(150, 150, 150));
  header->addSubview(caption);
  fundLabel_ = caption;
  balanceLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 60, header->bounds().width(), 48});
  balanceLabel_->setTextAlignment(ui::TextAlignment::Center);
  balanceLabel_->setFont(KWLConfig::baseRegularFontWithSize(36));
  balanceLabel_->setTextColor(ui::Color::rgb255(251, 75, 101));
  header->addSubview(balanceLabel_);
  table_->setTableHeaderView(header);
  view()->addSubview(table_);
  waitingView_ = std::make_shared<KWLWaitingView>(table_->bounds());
  table_->addSubview(waitingView_);
  // Must follow the creation of balanceLabel_, which showBalance dereferences without a test.
  showBalance();

  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getBarProducts", foundation::Value{{"purchase_type", "station_note"}},
      [weak](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        // A reply without an array at this path leaves packages_ as it was, so the reload then
        // draws the same rows again.
        if (const auto* list = foundation::findPath(reply, "data.bar_products"); list && list->is_array()) {
          self->packages_ = KWLBaseModel::objectArrayWithKeyValuesArray<KWLGoldBarPackage>(*list);
        }
        self->table_->reloadData();
      },
      [](const net::HttpError&) {});
}

// The header keeps the width it got in viewDidLoad; just the table's frame is set here, starting
// at 64 when there is a navigation controller and at 0 otherwise.
void Self::viewDidLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  const double top = navigationController() ? 64 : 0;
  table_->setFrame({0, top, b.width(), b.height() - top});
}

void Self::showBalance() { balanceLabel_->setText(balance_ ? std::to_string(*balance_) : std::string()); }

std::shared_ptr<ui::View> Self::viewForHeader(ui::TableView& table, long section) {
  // Sections after the first get no header view.
  if (section != 0) return nullptr;
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, table.bounds().width(), 30});
  auto label = std::make_shared<ui::Label>(ui::Rect{20, 5, 50, 17});
  label->setText(KWLLocalizedString("兑换"));
  label->setFont(KWLConfig::baseRegularFontWithSize(12));
  label->setTextColor(ui::Color::rgb255(204, 204, 204));
  header->addSubview(label);
  return header;
}

std::shared_ptr<ui::TableViewCell> Self::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = table.dequeueReusableCell(kCellID, path);
  // A row beyond the packages returns the dequeued cell without setting its texts.
  if (path.row >= static_cast<long>(packages_.size())) return cell;
  const auto& p = packages_[static_cast<std::size_t>(path.row)];
  cell->textLabel().setText("× " + kwl_formatStringWithComma(p->gbpBarNumber().value_or(0)) + "  " +
                            p->gbpDescription().value_or(""));
  // The detail label is a pointer because not every cell style has one, hence the test.
  if (auto* detail = cell->detailTextLabel()) {
    detail->setText(kwl_formatStringWithComma(static_cast<std::int64_t>(p->gbpStationNotePrice().value_or(0))) +
                    KWLLocalizedString("台券"));
    detail->setFont(KWLConfig::baseRegularFontWithSize(14));
    detail->setTextColor(ui::Color::rgb255(251, 75, 101));
  }
  return cell;
}

void Self::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  // Deselecting first clears the highlight whether or not the tap leads to an exchange.
  table.deselectRow(path, true);
  if (path.row < static_cast<long>(packages_.size())) exchangeWithPackage(packages_[static_cast<std::size_t>(path.row)]);
}

// Can be called directly as well as from a tap; the package must not be null, since it is
// dereferenced at once.
void Self::exchangeWithPackage(const std::shared_ptr<KWLGoldBarPackage>& package) {
  const auto price = static_cast<std::int64_t>(package->gbpStationNotePrice().value_or(0));
  // A missing price is tested by itself because value_or(0) would otherwise make the package look
  // free. A balance equal to the price passes: 500 notes buy a package priced 500, while 499 are
  // refused.
  if (!balance_ || !package->gbpStationNotePrice() || *balance_ < price) {
    ui::AlertView::alert(KWLLocalizedString("台券不足"), "", {}, KWLLocalizedString("确定"), {})->show();
    return;
  }
  auto alert = ui::AlertView::alert(
      kwl_localizedFormat("确定用%@台券换%@根金条？",
                          {std::to_string(price), std::to_string(package->gbpBarNumber().value_or(0))}),
      "", {}, KWLLocalizedString("取消"), {KWLLocalizedString("确定")});
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // The package is held strongly so it survives a reload of the list while the alert is open; the
  // screen is held weakly.
  alert->onClick = [weak, package](ui::AlertView& a, long index) {
    auto self = lock(weak);
    if (!self || index == a.cancelButtonIndex()) return;
    // The waiting view goes up just before the request, and both the success and the failure
    // handler take it down again.
    self->waitingView_->showWaitingView(true);
    // A package without an identifier sends an explicit null instead of leaving the field out.
    const foundation::Value id = package->gbpID() ? foundation::Value(*package->gbpID()) : foundation::Value(nullptr);
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/createStationNoteToBar", foundation::Value{{"bar_product_id", id}},
        [weak](const foundation::Value& reply) {
          auto self = lock(weak);
          if (!self) return;
          self->waitingView_->showWaitingView(false);
          // The amount taken off is the cost in the reply, not the price shown in the row. With a
          // balance of 1000 and a cost of 300, the label shows 700 and the callback gets 700.
          // Without a cost the balance stays and the callback is not called.
          const auto cost = foundation::integerAt(reply, "data.bar_purchase.station_note_cost");
          if (!cost || !self->balance_) return;
          *self->balance_ -= *cost;
          self->showBalance();
          if (self->updateRevenueBalance_) self->updateRevenueBalance_(*self->balance_);
        },
        [weak](const net::HttpError&) {
          auto self = lock(weak);
          if (!self) return;
          self->waitingView_->showWaitingView(false);
          ui::AlertView::alert(KWLLocalizedString("兑换失败"), "", {}, KWLLocalizedString("确定"), {})->show();
        });
  };
  alert->show();
}
