#include "wallet/KWLPropertyBaseController.h"

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/modelbase/KWLBaseModel.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "network/KWLNetworkingManager+Session.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TopBarMessage.h"
#include "wallet/KWLGoldBarNumberUpdate.h"
#include "wallet/models/KWLGoldBarPackage.h"

namespace {

constexpr double kHeaderHeight = 120;
constexpr double kNavigationBarBottom = 64;
constexpr const char* kCellID = "KWLGoldBarPackageCell";
// Purchases made here are bought through the local store's sandbox.
constexpr const char* kChannel = "iap";

std::shared_ptr<KWLPropertyBaseController> lock(const std::weak_ptr<ui::Responder>& weak) {
  return std::static_pointer_cast<KWLPropertyBaseController>(weak.lock());
}

}  // namespace

std::shared_ptr<KWLPropertyBaseController> KWLPropertyBaseController::initGoldBarPurchaseController() {
  return std::make_shared<KWLPropertyBaseController>(Kind::goldBarPurchase);
}

void KWLPropertyBaseController::presentGoldBarPurchaseFrom(ui::ViewController& presenter) {
  auto purchase = initGoldBarPurchaseController();
  purchase->setPresentedModal(true);
  auto navigation = std::make_shared<KWLBaseNavigationController>(purchase);
  presenter.presentViewController(navigation, true);
}

void KWLPropertyBaseController::viewDidLoad() {
  setTitle(KWLLocalizedString("购置金条"));
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  if (presentedModal_) {
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    navigationItem().setHidesBackButton(true);
    navigationItem().setLeftBarButtonItem(nullptr);
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withTitle(KWLLocalizedString("关闭"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
          if (auto self = lock(weak)) self->dismissViewController(true);
        }));
  }
  tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
  tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  tableView_->registerCell(kCellID, [](const std::string& id) {
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, id);
  });
  std::weak_ptr<KWLPropertyBaseController> self = weakAs<KWLPropertyBaseController>();
  tableView_->setDataSource(self);
  tableView_->setDelegate(self);

  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, view()->bounds().width(), kHeaderHeight});
  header->setBackgroundColor(ui::Color::whiteColor());
  auto caption = std::make_shared<ui::Label>(ui::Rect{0, 24, header->bounds().width(), 20});
  caption->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
  caption->setTextAlignment(ui::TextAlignment::Center);
  caption->setFont(KWLConfig::baseRegularFontWithSize(13));
  caption->setTextColor(ui::Color::rgb255(150, 150, 150));
  caption->setText(KWLLocalizedString("可用金条"));
  goldBarLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 50, header->bounds().width(), 44});
  goldBarLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
  goldBarLabel_->setTextAlignment(ui::TextAlignment::Center);
  header->addSubview(caption);
  header->addSubview(goldBarLabel_);
  tableView_->setTableHeaderView(header);

  tipLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 0, view()->bounds().width() - 30, 60});
  tipLabel_->setNumberOfLines(0);
  tipLabel_->setFont(KWLConfig::baseRegularFontWithSize(12));
  tipLabel_->setTextColor(ui::Color::rgb255(150, 150, 150));
  tableView_->setTableFooterView(tipLabel_);
  view()->addSubview(tableView_);
  showGoldBars();
}

void KWLPropertyBaseController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  loadFigures();
}

// The table starts under the navigation bar.
void KWLPropertyBaseController::viewDidLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  tableView_->setFrame({0, kNavigationBarBottom, b.width(), b.height() - kNavigationBarBottom});
}

void KWLPropertyBaseController::loadFigures() {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLNetworkingManagerSession::readMeSuccess(
      [weak](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        if (auto bars = foundation::integerAt(reply, "data.me.n_bars")) {
          self->availableGoldBarNumber_ = *bars;
          self->showGoldBars();
        }
      },
      [](const net::HttpError&) {});
  KWLNetworkingManagerWallet::barProductsListSuccess(
      [weak](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        if (const auto* list = foundation::findPath(reply, "data.bar_products"); list && list->is_array()) {
          self->packages_ = KWLBaseModel::objectArrayWithKeyValuesArray<KWLGoldBarPackage>(*list);
        }
        if (const auto* tip = foundation::findPath(reply, "data.tip"); tip && tip->is_string()) {
          self->tip_ = tip->get<std::string>();
          self->tipLabel_->setText(self->tip_);
        }
        self->tableView_->reloadData();
      },
      [](const net::HttpError&) {});
}

void KWLPropertyBaseController::showGoldBars() {
  ui::TextAttributes number;
  number.font = KWLConfig::baseMediumFontWithSize(32);
  number.foregroundColor = ui::Color::rgb255(238, 187, 44);
  ui::AttributedString text =
      kwl_attachmentAttributedStringWithImage(ui::Image::named("profile_goldbar_icon"), {0, 2, 28, 22});
  text.append(" " + kwl_formatStringWithComma(availableGoldBarNumber_.value_or(0)), number);
  goldBarLabel_->setAttributedText(text);
}

void KWLPropertyBaseController::purchasePackage(std::size_t row) {
  if (row >= packages_.size() || purchasing_) return;
  const auto& package = packages_[row];
  if (!package->gbpID()) return;
  purchasing_ = true;
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLNetworkingManagerWallet::purchaseGoldBarWithChannel(
      std::string(kChannel), foundation::Value(*package->gbpID()),
      [weak](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        self->purchasing_ = false;
        const auto total = foundation::integerAt(reply, "data.me.n_bars");
        if (!total) return;  // no number: nothing to announce
        self->availableGoldBarNumber_ = *total;
        self->showGoldBars();
        KWLGoldBarNumberUpdate::post(*total);
      },
      [weak](const net::HttpError& error) {
        auto self = lock(weak);
        if (!self) return;
        self->purchasing_ = false;
        ui::TopBarMessage::show(*self->view(), KWLNetworkingManager::errorMessage(error));
      });
}

long KWLPropertyBaseController::numberOfRows(ui::TableView&, long) { return static_cast<long>(packages_.size()); }

std::shared_ptr<ui::TableViewCell> KWLPropertyBaseController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = table.dequeueReusableCell(kCellID, path);
  const auto& package = packages_.at(static_cast<std::size_t>(path.row));
  ui::AttributedString bars =
      kwl_attachmentAttributedStringWithImage(ui::Image::named("profile_goldbar_icon"), {0, -1, 14, 11});
  ui::TextAttributes text;
  text.font = KWLConfig::baseRegularFontWithSize(16);
  text.foregroundColor = ui::Color::rgb255(30, 30, 30);
  bars.append(" " + kwl_formatStringWithComma(package->gbpBarNumber().value_or(0)), text);
  cell->textLabel().setAttributedText(bars);
  if (auto* detail = cell->detailTextLabel()) {
    detail->setText("¥" + kwl_formatStringWithComma(package->gbpPrice().value_or(0)));
    detail->setTextColor(KWLConfig::defaultTintColor());
  }
  return cell;
}

void KWLPropertyBaseController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  table.deselectRow(path, true);
  purchasePackage(static_cast<std::size_t>(path.row));
}
