/*
 * Runs four wallet screens from one controller: received likes, Tai notes, gold-bar purchase and
 * experience level. The kind given at construction picks the title, the page view and the request
 * sent on each appearance, whose reply fills the page and, except for experience, the balances
 * kept here. Later purchase and exchange steps check those balances, and an empty one means "not
 * loaded", not 0. In-app purchases finish through notifications matched by order number,
 * aggregator payments through a callback. Callbacks capture the controller or its page weakly, so
 * a late reply does not keep a closed screen alive.
 */
#include "wallet/KWLPropertyBaseController.h"

#include <algorithm>

#include "app/core/KWLAppKey.h"
#include "account/KWLPhoneNumberLoginViewController.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLWaitingView.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/wallet/KWLGoldBarPackage.h"
#include "models/wallet/KWLKVSAlipayModel.h"
#include "network/KWLNetworkingManager+Session.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "network/KWLNetworkingManager.h"
#include "network/KWLPing.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/PaymentAggregator.h"
#include "platform/services/SocialSdk.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TopBarMessage.h"
#include "wallet/KWLGoldBarNumberUpdate.h"
#include "wallet/KWLInAppPurchaseFailureView.h"
#include "wallet/KWLInAppPurchaseManager.h"
#include "wallet/KWLPaymentManager.h"
#include "wallet/KWLPropertyPages.h"
#include "wallet/KWLPropertyRecordsController.h"
#include "wallet/KWLTaiExchangeGoldTableViewController.h"
#include "wallet/KWLTaiNotesCashoutController.h"

namespace {

using Self = KWLPropertyBaseController;

// The static cast holds because the weak pointers passed in come from this class's own
// weak_from_this. The result is null once the controller is gone; otherwise it keeps the
// controller alive until the callback returns.
std::shared_ptr<Self> lock(const std::weak_ptr<ui::Responder>& weak) { return std::static_pointer_cast<Self>(weak.lock()); }

// The texts are localization keys, which loadView translates. The return after the switch covers a
// value outside the enum.
const char* titleOf(Self::Kind kind) {
  switch (kind) {
    case Self::Kind::receivedLike: return "收到的赞";
    case Self::Kind::fundBalance: return "我的台券";
    case Self::Kind::goldBarPurchase: return "购置金条";
    case Self::Kind::userExperience: return "我的等级";
  }
  return "";
}

// For figures that are only displayed: one that cannot be read counts as 0. Balances are read with
// integerAt directly, so that "unknown" stays distinct from 0.
std::int64_t integer(const foundation::Value& reply, const char* path) {
  return foundation::integerAt(reply, path).value_or(0);
}

// Reads the stored payment ways in their stored order, which becomes the order of the buttons. A
// missing or non-array value gives an empty list, and entries that are not strings are skipped:
// ["iap", 3, "alipay"] gives iap and alipay.
std::vector<std::string> payWays() {
  std::vector<std::string> ways;
  if (auto stored = foundation::UserDefaults::standard().object(KWLPayWayKey); stored && stored->is_array()) {
    for (const auto& way : *stored) {
      if (way.is_string()) ways.push_back(way.get<std::string>());
    }
  }
  return ways;
}

// Likes records are on unconditionally and the experience page has no key, so it gets false. The
// other two need a stored boolean true; an absent value or a number such as 1 counts as off.
bool recordsEnabled(Self::Kind kind) {
  if (kind == Self::Kind::receivedLike) return true;
  const char* key = kind == Self::Kind::fundBalance       ? KWLPropertyTaiNoteRecordEnableKey
                    : kind == Self::Kind::goldBarPurchase ? KWLPropertyGoldBarRecordEnableKey
                                                          : nullptr;
  if (!key) return false;
  auto value = foundation::UserDefaults::standard().object(key);
  return value && value->is_boolean() && value->get<bool>();
}

}  // namespace

// Controllers have to be owned by a shared_ptr, as these makers arrange. Otherwise weak_from_this
// gives an empty pointer and the callbacks would silently do nothing.
std::shared_ptr<Self> Self::initReceivedLikeController() { return std::make_shared<Self>(Kind::receivedLike); }
std::shared_ptr<Self> Self::initFundBalanceController() { return std::make_shared<Self>(Kind::fundBalance); }
std::shared_ptr<Self> Self::initGoldBarPurchaseController() { return std::make_shared<Self>(Kind::goldBarPurchase); }
std::shared_ptr<Self> Self::initUserExperienceController() { return std::make_shared<Self>(Kind::userExperience); }

void Self::presentGoldBarPurchaseFrom(ui::ViewController& presenter) {
  auto purchase = initGoldBarPurchaseController();
  // Set before presenting, because viewDidLoad reads the flag to decide between a back button and
  // a close button.
  purchase->setPresentedModal(true);
  presenter.presentViewController(std::make_shared<KWLBaseNavigationController>(purchase), true);
}

Self::KWLPropertyBaseController(Kind kind) : kind_(kind) {}

// The remembered package lasts as long as the gold-bar screen. The kind is checked so that closing
// a likes, Tai-note or experience screen does not wipe a pick made on a gold-bar page.
Self::~KWLPropertyBaseController() {
  if (kind_ == Kind::goldBarPurchase) KWLPaymentManager::sharedInstance().clearLatestGoldBarPackageID();
}

// Null for the other kinds, and for the gold-bar kind until loadView has made the page.
KWLPropertyGoldBarTableView* Self::goldBarPage() { return dynamic_cast<KWLPropertyGoldBarTableView*>(page_.get()); }

const std::vector<std::shared_ptr<KWLGoldBarPackage>>& Self::packages() const {
  // A static empty list, so that a reference can be returned even when there is no gold-bar page.
  static const std::vector<std::shared_ptr<KWLGoldBarPackage>> none;
  auto* page = dynamic_cast<KWLPropertyGoldBarTableView*>(page_.get());
  return page ? page->goldBarPackageModelArray() : none;
}

void Self::loadView() {
  KWLBaseViewController::loadView();
  // The button and page handlers below are stored in objects the controller owns; capturing it
  // strongly would form a cycle and it would not be destroyed.
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  if (kind_ != Kind::userExperience && recordsEnabled(kind_)) {
    auto button = ui::BarButtonItem::withTitle(KWLLocalizedString("历史记录"), ui::BarButtonItemStyle::Plain,
                                               [weak](ui::BarButtonItem&) {
                                                 auto self = lock(weak);
                                                 if (!self) return;
                                                 if (self->kind_ == Kind::receivedLike) self->showLikesRecords();
                                                 if (self->kind_ == Kind::fundBalance) self->showFundBalanceRecords();
                                                 if (self->kind_ == Kind::goldBarPurchase) self->showGoldBarPurchaseRecords();
                                               });
    navigationItem().setRightBarButtonItem(button);
  }
  setTitle(KWLLocalizedString(titleOf(kind_)));
  switch (kind_) {
    case Kind::receivedLike: {
      // Each case holds the page under its concrete type first, since the handler setters belong
      // to that type; page_ keeps only the common base.
      auto page = KWLPropertyLikeTableView::create();
      page->setCashoutLikeResponse([weak] {
        if (auto self = lock(weak)) self->cashOutLikeAction();
      });
      page_ = page;
      break;
    }
    case Kind::fundBalance: {
      auto page = KWLPropertyTaiNoteTableView::create();
      page->setExchangeGoldBarResponse([weak] {
        if (auto self = lock(weak)) self->openTaiNoteExchange();
      });
      page->setCashoutResponse([weak] {
        if (auto self = lock(weak)) self->cashout();
      });
      page_ = page;
      break;
    }
    case Kind::goldBarPurchase: {
      auto page = KWLPropertyGoldBarTableView::create();
      page->didSelectedGoldBarPackage([weak](const std::shared_ptr<KWLGoldBarPackage>& package) {
        if (auto self = lock(weak)) self->didSelectGoldBarPackage(package);
      });
      page_ = page;
      break;
    }
    case Kind::userExperience:
      page_ = KWLPropertyExpTableView::create();
      break;
  }
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  view()->addSubview(page_);
  // Added after the page so that it lies on top of it while a purchase or an exchange is running.
  waitingView_ = std::make_shared<KWLWaitingView>(view()->bounds());
  view()->addSubview(waitingView_);
  kwl_addBackButtonWithAction(*this, [weak](std::shared_ptr<ui::BarButtonItem>) {
    if (auto self = lock(weak); self && self->navigationController()) self->navigationController()->popViewController(true);
  });
}

void Self::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // A modally presented screen is the root of its own navigation controller, so there is nothing
  // to pop. The close button takes the place of the records button and the back button set in
  // loadView, which is why this must come after it.
  if (presentedModal_) {
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        KWLLocalizedString("关闭"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
          if (auto self = lock(weak)) self->dismissSelf();
        }));
    navigationItem().setLeftBarButtonItem(nullptr);
    navigationItem().setHidesBackButton(true);
  }
  // Both observers are added whatever the kind, and a notification reaches each live controller of
  // this class. The handlers therefore compare the order number with their own before acting.
  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(KWLInAppPurchaseSuccessNotification, [weak](const auto& note) {
    if (auto self = lock(weak)) self->successPurchaseGoldBarIAP(note);
  }));
  observers_.push_back(center.addObserver(KWLInAppPurchaseFailureNotification, [weak](const auto& note) {
    if (auto self = lock(weak)) self->failurePurchaseGoldBarIAP(note);
  }));
}

void Self::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  // Reloads on each appearance, not just the first, so the figures are read again after coming
  // back from a pushed screen such as the exchange or the records.
  networkRequest();
}

void Self::viewDidLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  // Inside a navigation controller the page starts 64 down and is shortened by as much: a view of
  // 375 by 667 gives the page a height of 603. The waiting view still covers the full bounds.
  const double top = navigationController() ? 64 : 0;
  page_->setFrame({0, top, b.width(), b.height() - top});
  waitingView_->setFrame(b);
}

// Closes the screen the way it was opened: a modal one is dismissed, a pushed one is popped. With
// neither a modal flag nor a navigation controller nothing happens.
void Self::dismissSelf() {
  if (presentedModal_) {
    dismissViewController(true);
  } else if (navigationController()) {
    navigationController()->popViewController(true);
  }
}

// Loads.

void Self::networkRequest() {
  // The loaders cast page_ to the concrete page of their kind without checking, so each must be
  // called for its own kind only. This switch and the one in loadView have to stay in step.
  switch (kind_) {
    case Kind::receivedLike: return loadLikes();
    case Kind::fundBalance: return loadTaiNotes();
    case Kind::goldBarPurchase: return loadGoldBars();
    case Kind::userExperience: return loadExperience();
  }
}

void Self::loadGoldBars() {
  // Two independent requests follow, and their replies may arrive in either order, so neither
  // handler relies on the other. A failed request is ignored and leaves what is already shown.
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLNetworkingManagerSession::readMeSuccess(
      [weak](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        // Both balances stay empty when the reply lacks them. The page then shows 0 bars, but
        // raiseBalanceBy and exchangeWithPackage can still tell that the figure is unknown.
        self->availableGoldBarNumber_ = foundation::integerAt(reply, "data.me.n_bars");
        self->stationNotes_ = foundation::integerAt(reply, "data.me.n_station_notes");
        self->goldBarPage()->setAvailableGoldBars(self->availableGoldBarNumber_.value_or(0));
      },
      [](const net::HttpError&) {});
  KWLNetworkingManagerWallet::barProductsListSuccess(
      [weak](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        const auto* list = foundation::findPath(reply, "data.bar_products");
        // A reply without a product list sets an empty array, so packages from an earlier load do
        // not remain selectable.
        self->goldBarPage()->setGoldBarPackageModelArray(
            list && list->is_array() ? KWLBaseModel::objectArrayWithKeyValuesArray<KWLGoldBarPackage>(*list)
                                     : std::vector<std::shared_ptr<KWLGoldBarPackage>>());
        self->page_->updateFooterInfo(foundation::textAt(reply, "data.tip"));
      },
      [](const net::HttpError&) {});
}

void Self::loadTaiNotes() {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLNetworkingManagerWallet::myTaiNotesSuccess(
      [weak](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        auto* page = static_cast<KWLPropertyTaiNoteTableView*>(self->page_.get());
        // The same field is read twice: as an integer to hand to the exchange screen, and below as
        // a number for display, where a missing value shows as 0.
        self->availableRevenueNumber_ = foundation::integerAt(reply, "data.station_notes_available");
        page->setUserInfo(foundation::numberAt(reply, "data.station_notes_available").value_or(0),
                          foundation::numberAt(reply, "data.station_notes_generated").value_or(0));
        auto figure = [&](const char* path) {
          return kwl_formatStringWithCommaAndDecimalDigits(foundation::numberAt(reply, path).value_or(0));
        };
        // "购置金条" with today's notes; "领微信红包" with yesterday's when cash-out is on.
        KWLDefaultCellSections sections = {
            {{KWLLocalizedString("购置金条"), figure("data.station_notes_generated_today")}}};
        // Only a stored boolean true turns the second row on. It joins the existing section, so
        // the page has one section of either one or two rows.
        auto cashout = foundation::UserDefaults::standard().object(KWLPropertyTaiNoteCashoutEnableKey);
        if (cashout && cashout->is_boolean() && cashout->get<bool>()) {
          sections[0].push_back({KWLLocalizedString("领微信红包"), figure("data.station_notes_generated_yesterday")});
        }
        page->setSections(std::move(sections));
        page->updateFooterInfo(foundation::textAt(reply, "data.tip"));
      },
      [](const net::HttpError&) {});
}

void Self::loadLikes() {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLNetworkingManagerWallet::myReceivedLikesSuccess(
      [weak](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        auto* page = static_cast<KWLPropertyLikeTableView*>(self->page_.get());
        // Kept for the exchange: the first is the number of likes that will be sent, the second
        // the Tai notes they yield, as the server works it out. The page itself gets 0 for a
        // missing figure.
        self->availableLikesNumber_ = foundation::integerAt(reply, "data.n_likes_exchangeable");
        self->likesForStationNotesMax_ = foundation::integerAt(reply, "data.n_max_station_notes");
        page->setUserInfo(self->availableLikesNumber_.value_or(0), integer(reply, "data.n_likes_received"));
        auto row = [&](const char* title, const char* path) {
          return KWLDefaultCellModel{KWLLocalizedString(title), kwl_formatStringWithComma(integer(reply, path))};
        };
        page->setSections({{row("今天收到的赞", "data.n_likes_received_today"),
                            row("昨天收到的赞", "data.n_likes_received_yesterday")},
                           {row("本月收到的赞", "data.n_likes_received_this_month"),
                            row("上月收到的赞", "data.n_likes_received_last_month")}});
        page->updateFooterInfo(foundation::textAt(reply, "data.tip"));
      },
      [](const net::HttpError&) {});
}

void Self::loadExperience() {
  // Captures the page instead of the controller, since this reply stores nothing in the
  // controller. If the page is gone the cast below gives null and the reply is dropped.
  std::weak_ptr<KWLPropertyPageTableView> weakPage = page_;
  KWLNetworkingManagerWallet::myExpInfoSuccess(
      [weakPage](const foundation::Value& reply) {
        auto page = std::static_pointer_cast<KWLPropertyExpTableView>(weakPage.lock());
        if (!page) return;
        // With 1500 XP in a level running from 1000 to 2000, the progress is 500 / 1000 = 0.5 and
        // 500 XP are still needed. With 2100 XP the progress is 1.1 and the XP still needed is
        // held at 0.
        const std::int64_t total = integer(reply, "data.exp");
        const std::int64_t low = integer(reply, "data.exp_of_user_level");
        const std::int64_t high = integer(reply, "data.exp_of_next_level");
        // The progress in the level, not capped at 1 (the label shows it as it is, the wave
        // is clamped); a negative one is 0, and equal bounds give 0 rather than a division by 0.
        const double progress = high > low ? std::max(0.0, double(total - low) / double(high - low)) : 0.0;
        auto row = [&](const char* title, const char* path) {
          return KWLDefaultCellModel{KWLLocalizedString(title),
                                     kwl_formatStringWithCommaAndDecimalDigits(double(integer(reply, path)))};
        };
        page->setSections({{row("我的XP", "data.exp")},
                           {row("今天累积的XP", "data.exp_generated_today"), row("昨天累积的XP", "data.exp_generated_yesterday")},
                           {row("本月累积的XP", "data.exp_generated_this_month"),
                            row("上月累积的XP", "data.exp_generated_last_month")}});
        page->setUserExpInfo(integer(reply, "data.user_level"), total, std::max<std::int64_t>(0, high - total),
                             foundation::numberAt(reply, "data.percentage_of_lower_users").value_or(0), progress);
        page->updateFooterInfo(foundation::textAt(reply, "data.tip"));
      },
      [](const net::HttpError&) {});
}

// Purchases.

void Self::purchasePackage(std::size_t row) {
  // A row past the end is ignored; with three packages, rows 0 to 2 are accepted. Before the list
  // has loaded it is empty, so no row does anything.
  if (row < packages().size()) didSelectGoldBarPackage(packages()[row]);
}

void Self::didSelectGoldBarPackage(const std::shared_ptr<KWLGoldBarPackage>& package) {
  if (!package) return;
  // Remembered before a way to pay is chosen, so the pick stands even if the sheet is cancelled. A
  // package without an id leaves the earlier pick in place.
  KWLPaymentManager::sharedInstance().updateLatestGoldBarPackageID(package->gbpID());
  // The payment steps that follow read the package from this field, so it must be set before any
  // of them starts.
  selectedPackage_ = package;
  const auto ways = payWays();
  // With in-app purchase as the only way there is nothing to choose, so the sheet is skipped.
  if (ways.size() == 1 && ways[0] == "iap") return purchaseProductInApp();
  // Filled in step: the title at an index belongs to the way at the same index, which the click
  // handler uses to get from a button back to its way.
  std::vector<std::string> titles, offered;
  for (const auto& way : ways) {
    std::string title;
    if (way == "iap") title = KWLLocalizedString("Apple 账号支付");
    if (way == "alipay") title = KWLLocalizedString("支付宝支付");
    if (way == "wechat") title = KWLLocalizedString("微信支付");
    // Offered only when the package has a price in Tai notes, because the price is part of the
    // button's title.
    if (way == "brimcast_revenue" && package->gbpStationNotePrice()) {
      title = KWLLocalizedString("用台券支付") + "  " +
              kwl_formatStringWithComma(static_cast<std::int64_t>(*package->gbpStationNotePrice())) +
              KWLLocalizedString("台券");
    }
    // An empty title marks a way not known here, or Tai notes without a price. Repeats are dropped
    // too: alipay, other, alipay, wechat gives two buttons, alipay and wechat.
    if (title.empty() || std::find(offered.begin(), offered.end(), way) != offered.end()) continue;
    titles.push_back(title);
    offered.push_back(way);
  }
  auto sheet = ui::AlertView::actionSheet("", {}, KWLLocalizedString("取消"), std::nullopt, titles);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // The list is copied into the handler, since the click comes after this method has returned and
  // its locals are gone.
  sheet->onClick = [weak, offered](ui::AlertView& alert, long index) {
    auto self = lock(weak);
    if (!self || index == alert.cancelButtonIndex()) return;
    // Button indexes count the cancel button, so they shift by one when it comes first. With
    // cancel at 0, index 2 means offered[1]; with cancel at the end, index 1 does. An index
    // outside the list pays nothing.
    const long first = alert.cancelButtonIndex() == 0 ? 1 : 0;
    const long at = index - first;
    if (at >= 0 && at < static_cast<long>(offered.size())) self->payWith(offered[static_cast<std::size_t>(at)]);
  };
  sheet->show();
}

void Self::payWith(const std::string& way) {
  if (way == "iap") return purchaseProductInApp();
  // purchaseWithAggregator dereferences the package and its id without checking, so this test must
  // stay ahead of it. The in-app way is handled before, as it makes its own check.
  if (!selectedPackage_ || !selectedPackage_->gbpID()) return;
  if (way == "alipay") return purchaseWithAggregator("alipay", KWLAppKey::alipayAppKey().value_or(""));
  if (way == "wechat") return purchaseWithAggregator("wechat", KWLAppKey::wechatAppKey().value_or(""));
  if (way == "brimcast_revenue") exchangeWithPackage(selectedPackage_);
}

void Self::purchaseProductInApp() {
  if (!selectedPackage_) return;
  // Forgets the previous order, so that a late notification about it is not taken for the purchase
  // starting now.
  orderID_.reset();
  waitingView_->showWaitingView(true);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // The two callbacks bring the order number and an error. Success is not among them: it arrives
  // as a notification and is handled in successPurchaseGoldBarIAP.
  KWLInAppPurchaseManager::sharedInstance().purchaseProduct(
      *selectedPackage_,
      [weak](std::int64_t orderID) {
        // From here on the success and failure notifications can be matched; until the number is
        // known both handlers ignore them.
        if (auto self = lock(weak)) self->orderID_ = orderID;
      },
      [weak](const foundation::Error& error) {
        auto self = lock(weak);
        if (!self) return;
        // An error that comes before the order number has no order to report. The number is used
        // here and cleared only afterwards.
        if (self->orderID_) self->reportFailedOrder(*self->orderID_);
        self->waitingView_->showWaitingView(false);
        self->orderID_.reset();
        // An error with an empty message ends the wait without an alert.
        if (!error.message.empty()) self->showAlert(error.message, "", KWLLocalizedString("取消"));
      });
}

void Self::successPurchaseGoldBarIAP(const foundation::Notification& note) {
  const auto id = foundation::integerAt(note.userInfo(), "orderID");
  if (!orderID_ || !id || *id != *orderID_) return;  // another order: nothing of it here
  // Cleared before the balance is raised, so a second notification for the same order no longer
  // matches and the bars are not added twice.
  orderID_.reset();
  waitingView_->showWaitingView(false);
  if (selectedPackage_) raiseBalanceBy(*selectedPackage_);
}

void Self::failurePurchaseGoldBarIAP(const foundation::Notification& note) {
  const auto id = foundation::integerAt(note.userInfo(), "orderID");
  // Only this screen's order: a background retry of another order shows nothing here.
  if (!orderID_ || !id || *id != *orderID_) return;
  waitingView_->showWaitingView(false);
  const auto& alipay = KWLKVSAlipayModel::shareInstance();
  // When the web payment is enabled, its card is shown in place of the alert below and the method
  // ends there.
  if (alipay.alipayToH5Enable()) {
    if (failureCard_.lock()) return;  // one card at a time
    auto card = KWLInAppPurchaseFailureView::create(ui::Screen::main().bounds());
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    const auto url = alipay.alipayToH5URL();
    // The address is copied when the card is made. Without one, or with the screen gone, the
    // card's button opens nothing.
    card->setGoPurchaseBlock([weak, url] {
      auto self = lock(weak);
      if (self && url) KWLShellHooks::skipURL(url, self, KWLURLSkipSource::InApp);
    });
    view()->addSubview(card);
    // Kept weakly, as the view holds the card. Once the card has been removed and released, the
    // check above lets a new one through.
    failureCard_ = card;
    return;
  }
  std::string message;
  // An error object supplies the message and has the order reported. Without one the text is built
  // from the order number, so that the user has something to quote: order 42 ends in "：42".
  if (const auto* error = foundation::findPath(note.userInfo(), "error"); error && error->is_object()) {
    message = foundation::textAt(*error, "message").value_or("");
    reportFailedOrder(*orderID_);
  } else {
    message = KWLLocalizedString("支付故障") + "\n" + KWLLocalizedString("订单") + "：" + std::to_string(*orderID_);
  }
  showAlert("", message, KWLLocalizedString("确定"));
  // Cleared last, because the report and the message above both use the number.
  orderID_.reset();
}

void Self::reportFailedOrder(std::int64_t orderID) {
  // Sent without callbacks: the outcome of the report is neither awaited nor shown.
  KWLNetworkingManager::postRequestWithPath("/api/v4/purchaseFailed", foundation::Value{{"order_id", orderID}},
                                            nullptr, nullptr);
}

// Pays in two steps: the server creates a charge for the package, then the aggregator carries it
// out. The caller must have made sure that selectedPackage_ and its id are set, as payWith does.
void Self::purchaseWithAggregator(const std::string& channel, const std::string& scheme) {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLNetworkingManagerWallet::purchaseGoldBarWithChannel(
      channel, foundation::Value(*selectedPackage_->gbpID()),
      [weak, scheme](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        const auto* charge = foundation::findPath(reply, "data.pingpp_charge");
        services::PaymentAggregator::shared()->createPayment(
            charge ? *charge : foundation::Value(), self, scheme, [weak](const services::PaymentOutcome& outcome) {
              auto self = lock(weak);
              if (!self) return;
              // On success the balance is raised from the package's own numbers, without waiting
              // for a reload. A result other than the three handled here shows no message.
              if (outcome.result == services::kPaymentResultSuccess) {
                if (self->selectedPackage_) self->raiseBalanceBy(*self->selectedPackage_);
                ui::TopBarMessage::show(*self->view(), KWLLocalizedString("支付成功"));
              } else if (outcome.result == services::kPaymentResultCancel) {
                ui::TopBarMessage::show(*self->view(), KWLLocalizedString("支付取消"));
              } else if (outcome.result == services::kPaymentResultFail) {
                ui::TopBarMessage::show(*self->view(), KWLLocalizedString("支付故障"));
              }
            });
      },
      [weak](const net::HttpError& error) {
        if (auto self = lock(weak)) self->showAlert(KWLNetworkingManager::errorMessage(error), "", KWLLocalizedString("取消"));
      });
}

void Self::exchangeWithPackage(const std::shared_ptr<KWLGoldBarPackage>& package) {
  if (!package) return;
  const auto price = static_cast<std::int64_t>(package->gbpStationNotePrice().value_or(0));
  // Refuses when the balance is not loaded, when the package has no Tai-note price, or when the
  // balance is too small. The second test matters because the missing price became 0 above and
  // would pass as affordable. A balance of 500 covers a price of 500 but not 600.
  if (!stationNotes_ || !package->gbpStationNotePrice() || *stationNotes_ < price) {
    return showAlert(KWLLocalizedString("台券不足"), "", KWLLocalizedString("确定"));
  }
  auto alert = ui::AlertView::alert(
      kwl_localizedFormat("确定用%@台券换%@根金条？",
                          {std::to_string(price), std::to_string(package->gbpBarNumber().value_or(0))}),
      "", {}, KWLLocalizedString("取消"), {KWLLocalizedString("确定")});
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // Holds the package itself, so the one posted is the one named in the question even if
  // selectedPackage_ changes while the alert is open.
  alert->onClick = [weak, package](ui::AlertView& a, long index) {
    auto self = lock(weak);
    if (!self || index == a.cancelButtonIndex()) return;
    self->waitingView_->showWaitingView(true);
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/createStationNoteToBar", foundation::Value{{"bar_product_id", package->gbpID() ? foundation::Value(*package->gbpID()) : foundation::Value(nullptr)}},
        [weak](const foundation::Value& reply) {
          auto self = lock(weak);
          if (!self) return;
          self->waitingView_->showWaitingView(false);
          // Deducts the cost the server reports, not the price shown: 500 notes less a cost of 300
          // leaves 200. If the reply has no cost or the balance was not loaded, nothing changes.
          if (auto cost = foundation::integerAt(reply, "data.bar_purchase.station_note_cost"); cost && self->stationNotes_) {
            *self->stationNotes_ -= *cost;  // whole Tai notes: exact
          }
        },
        [weak](const net::HttpError& error) {
          auto self = lock(weak);
          if (!self) return;
          self->waitingView_->showWaitingView(false);
          self->showAlert(KWLNetworkingManager::errorMessage(error), "", KWLLocalizedString("确定"));
        });
  };
  alert->show();
}

void Self::raiseBalanceBy(const KWLGoldBarPackage& package) {
  if (!availableGoldBarNumber_) {
    // The balance never loaded: 0 plus the package would be announced. The server's figure
    // is read instead; without it nothing is announced.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The figure read here is stored as it is, without adding the package to it.
    KWLNetworkingManagerSession::readMeSuccess(
        [weak](const foundation::Value& reply) {
          auto self = lock(weak);
          const auto bars = foundation::integerAt(reply, "data.me.n_bars");
          if (!self || !bars) return;
          self->availableGoldBarNumber_ = bars;
          if (auto* page = self->goldBarPage()) page->updateColdBarNum(*bars);
          self->postNotificationUpdateAvailableGoldBarNumber();
        },
        [](const net::HttpError&) {});
    return;
  }
  // Free bars count as well: a balance of 10 with a package of 5 plus 1 free gives 16. A package
  // figure that is absent adds 0.
  const std::int64_t total =
      availableGoldBarNumber_.value_or(0) + package.gbpBarNumber().value_or(0) + package.gbpFreeBarNumber().value_or(0);
  if (auto* page = goldBarPage()) page->updateColdBarNum(total);
  // Stored before the call below, which announces this field and not the local total.
  availableGoldBarNumber_ = total;
  postNotificationUpdateAvailableGoldBarNumber();
}

void Self::postNotificationUpdateAvailableGoldBarNumber() {
  if (availableGoldBarNumber_) KWLGoldBarNumberUpdate::post(*availableGoldBarNumber_);
}

// Passes no further buttons, so the cancel button alone closes the alert and no click handler is
// needed.
void Self::showAlert(const std::string& title, const std::string& message, const std::string& cancel) {
  ui::AlertView::alert(title, message, {}, cancel, {})->show();
}

// Likes.

void Self::cashOutLikeAction() {
  auto user = KWLUtility::currentUser();
  // Having no current user is treated like having no bound phone number: both lead to the prompt
  // to set one, and the exchange does not go on by itself afterwards.
  if (!user || !user->kwl_isPhoneNumberBinded()) {
    auto alert = ui::AlertView::alert(KWLLocalizedString("兑换前，请告知您的手机号"), "", {}, KWLLocalizedString("取消"),
                                      {KWLLocalizedString("设置手机号码")});
    alert->setTag(1);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    alert->onClick = [weak](ui::AlertView& a, long index) {
      if (auto self = lock(weak); self && index != a.cancelButtonIndex()) self->bindPhoneNumber();
    };
    alert->show();
    return;
  }
  // An amount that has not loaded counts as 0 and stops here, which is also what makes the
  // dereference in the question below valid.
  if (likesForStationNotesMax_.value_or(0) <= 0) {
    ui::TopBarMessage::show(*view(), KWLLocalizedString("需要更多的赞"));
    return;
  }
  auto alert = ui::AlertView::alert(kwl_localizedFormat("兑换成%@台券", {std::to_string(*likesForStationNotesMax_)}), "",
                                    {}, KWLLocalizedString("取消"), {KWLLocalizedString("兑换")});
  alert->setTag(4);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  alert->onClick = [weak](ui::AlertView& a, long index) {
    if (auto self = lock(weak); self && index != a.cancelButtonIndex()) self->exchangeLikes();
  };
  alert->show();
}

void Self::exchangeLikes() {
  // Guards the dereference in the request and, since a successful exchange sets the number to 0,
  // stops a repeat until likes have been loaded again.
  if (availableLikesNumber_.value_or(0) <= 0) return;
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // Copied when the request is sent, so the success message names this amount even if a reload
  // changes the field in the meantime.
  const std::int64_t yield = likesForStationNotesMax_.value_or(0);
  KWLNetworkingManagerWallet::exchangeLikes(
      foundation::Value(*availableLikesNumber_),
      [weak, yield](const foundation::Value&) {
        auto self = lock(weak);
        if (!self) return;
        ui::TopBarMessage::show(*self->view(), kwl_localizedFormat("成功兑换%@台券", {std::to_string(yield)}));
        // The request sends the whole available number, so 0 is what remains; page and field are
        // set together to stay equal.
        static_cast<KWLPropertyLikeTableView*>(self->page_.get())->updateLikesNum(0);
        self->availableLikesNumber_ = 0;
      },
      [weak](const net::HttpError& error) {
        if (auto self = lock(weak)) self->showAlert(KWLNetworkingManager::errorMessage(error), "", KWLLocalizedString("取消"));
      });
}

void Self::bindPhoneNumber() {
  auto binding = std::make_shared<KWLPhoneNumberLoginViewController>();
  binding->setType(KWLPhoneNumberLoginViewController::kTypeBind);
  binding->setShowCloseButton(true);
  presentViewController(std::make_shared<KWLBaseNavigationController>(binding), true);
}

// WeChat signs the user in to get the account, which the server then binds.
void Self::bindWechat() {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // Shared by the sign-in and the binding step, and copied into both callbacks. It shows nothing
  // when the controller is gone.
  auto fail = [weak](const std::string& message) {
    if (auto self = lock(weak)) self->showAlert(message, "", KWLLocalizedString("取消"));
  };
  services::SocialSdk::shared(services::SocialSite::WeChat)
      ->signIn([weak, fail](const foundation::Result<services::SocialAccount>& account) {
        // The controller is not locked here, so a completed sign-in is still bound on the server
        // after the screen has closed; only the messages need the screen.
        if (!account.ok()) return fail(account.error().message);
        KWLNetworkingManagerWallet::bindAccountWithAuthName(
            std::string("wechat"),
            foundation::Value{{"site_user_uid", account->userId}, {"access_token", account->accessToken}},
            [weak](const foundation::Value&) {
              if (auto self = lock(weak)) ui::TopBarMessage::show(*self->view(), KWLLocalizedString("微信绑定成功"));
            },
            [fail](const net::HttpError& error) { fail(KWLNetworkingManager::errorMessage(error)); });
      });
}

// Tai notes.

void Self::openTaiNoteExchange() {
  // Hands over the balance as last loaded, which may be empty if the Tai-note reply has not
  // arrived.
  auto exchange = std::make_shared<KWLTaiExchangeGoldTableViewController>(availableRevenueNumber_);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  exchange->setUpdateRevenueBalance([weak](std::int64_t balance) {
    auto self = lock(weak);
    if (!self) return;
    // Field and page are updated together: the page shows the new balance at once, and opening the
    // exchange again starts from it.
    self->availableRevenueNumber_ = balance;
    static_cast<KWLPropertyTaiNoteTableView*>(self->page_.get())->updateTaiNoteNum(double(balance));
  });
  if (navigationController()) navigationController()->pushViewController(exchange, true);
}

// Asks the server for the binding state on each tap instead of keeping it, so a binding made since
// the last tap is seen.
void Self::cashout() {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLNetworkingManagerWallet::readCashoutSuccess(
      [weak](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        const auto* data = foundation::findPath(reply, "data");
        auto model = KWLTaiNoteCashoutModel::fromValue(data ? *data : foundation::Value());
        // The phone number is checked before WeChat, and each prompt ends the attempt. A user with
        // neither bound meets both prompts in turn, tapping cash-out again after each binding.
        if (!model.coBindPhoneNumber) {
          auto alert = ui::AlertView::alert(KWLLocalizedString("提现前，请告知您的手机号"), "", {},
                                            KWLLocalizedString("取消"), {KWLLocalizedString("设置手机号码")});
          alert->setTag(1);
          alert->onClick = [weak](ui::AlertView& a, long index) {
            if (auto self = lock(weak); self && index != a.cancelButtonIndex()) self->bindPhoneNumber();
          };
          return alert->show();
        }
        if (!model.coBindWechat) {
          auto alert = ui::AlertView::alert(KWLLocalizedString("提现前，需要绑定您的微信账号"), "", {},
                                            KWLLocalizedString("取消"), {KWLLocalizedString("绑定微信")});
          alert->setTag(2);
          alert->onClick = [weak](ui::AlertView& a, long index) {
            auto self = lock(weak);
            if (!self || index == a.cancelButtonIndex()) return;
            self->bindWechat();
          };
          return alert->show();
        }
        // Reached only with both bindings in place. The model already read is passed on to the
        // cash-out screen.
        if (self->navigationController()) {
          self->navigationController()->pushViewController(std::make_shared<KWLTaiNotesCashoutController>(model), true);
        }
      },
      [weak](const net::HttpError& error) {
        if (auto self = lock(weak)) self->showAlert(KWLNetworkingManager::errorMessage(error), "", KWLLocalizedString("取消"));
      });
}

// Records.

void Self::showLikesRecords() {
  // Records are pushed, not presented, so without a navigation controller the button does nothing;
  // the same holds for the two methods below.
  if (navigationController()) navigationController()->pushViewController(KWLPropertyRecordsController::initLikesRecordsController(), true);
}
void Self::showFundBalanceRecords() {
  if (navigationController()) navigationController()->pushViewController(KWLPropertyRecordsController::initTaiNotesRecordsController(), true);
}
void Self::showGoldBarPurchaseRecords() {
  if (navigationController()) {
    navigationController()->pushViewController(KWLPropertyRecordsController::initGoldBarPurchaseRecordsController(), true);
  }
}
