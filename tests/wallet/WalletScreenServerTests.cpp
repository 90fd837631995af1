// The wallet screens against kwl-server: each kind's title, buttons and figures; a package
// bought through the pay-way sheet and the store; an outcome shown only on the screen
// whose order it is, with at most one failure card; the Tai-note and likes gates; the
// cash-out's WeChat gate; the records of a purchase. Pictures of each page are kept under
// KWL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLEmptyView.h"
#include "platform/ui/Button.h"
#include "models/wallet/KWLGoldBarPackage.h"
#include "models/wallet/KWLKVSAlipayModel.h"
#include "network/KWLNetworkingManager+Session.h"
#include "network/KWLPing.h"
#include "network/KWLStoreBackend.h"
#include "platform/services/LocalPaymentAggregator.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "tests/wallet/PurchaseServerFixture.h"
#include "wallet/KWLGoldBarNumberUpdate.h"
#include "wallet/KWLInAppPurchaseFailureView.h"
#include "wallet/KWLInAppPurchaseManager.h"
#include "wallet/KWLInAppPurchaseTransationManager.h"
#include "wallet/KWLPropertyBaseController.h"
#include "wallet/KWLPropertyPages.h"
#include "wallet/KWLPRGoldBarPurchaseCell.h"
#include "wallet/KWLPropertyRecordsController.h"
#include "wallet/KWLTaiExchangeGoldTableViewController.h"

namespace kwltest {
namespace {

using foundation::Value;
using Kind = KWLPropertyBaseController::Kind;

// Puts the wallet screens on top of the purchase fixture: the screens reach the fixture's manager
// through the shared instance, so a purchase started on a screen runs through the sandbox store to
// the server, and the tests compare the screen, the notification and the server's balance. A test
// sets the pay ways and switches in the defaults before it opens a screen, then pumps the run loop
// until the answers have come. State held in singletons is put back in TearDown.
class WalletScreenTest : public PurchaseServerFixture {
 protected:
  // The base goes first because manager is its field, and the shared instance is set from it
  // afterwards. The two record switches decide the right button: with these values the gold bar
  // screen offers its history and the Tai-note screen has no button, as the table in the first
  // test expects.
  void SetUp() override {
    PurchaseServerFixture::SetUp();
    KWLInAppPurchaseManager::setSharedInstanceForTesting(manager);
    defaults().set(KWLPropertyGoldBarRecordEnableKey, true);
    defaults().set(KWLPropertyTaiNoteRecordEnableKey, false);
  }
  // Undoes what would outlive a test: open alerts belong to the shared application and go without
  // animation, the shared manager is cleared while the base still holds the object, and the base
  // is torn down last.
  void TearDown() override {
    for (const auto& alert : ui::Application::shared().visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    KWLInAppPurchaseManager::setSharedInstanceForTesting(nullptr);
    // The jump info lives in a shared model and one test turns it on, so it is turned off after
    // each test.
    Value off{{"enable", false}};
    KWLKVSAlipayModel::shareInstance().alipayH5JumpInfo(&off);
    PurchaseServerFixture::TearDown();
  }
  static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

  // Makes the screen the root of a new navigation controller in the test's window. A second call
  // replaces the first screen, so one test can go through several kinds. The caller's pointer
  // keeps the screen alive after that.
  std::shared_ptr<KWLPropertyBaseController> open(Kind kind, bool modal = false) {
    auto screen = std::make_shared<KWLPropertyBaseController>(kind);
    // Set before the screen enters the navigation controller: a modal one is expected to have a
    // close button on the right and no back button.
    screen->setPresentedModal(modal);
    navigation = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    return screen;
  }
  std::shared_ptr<ui::AlertView> alert() { return ui::Application::shared().topAlert(); }

  std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(WalletScreenTest, EachKindHasItsTitleButtonsAndFigures) {
  struct Row {
    Kind kind;
    bool modal;
    const char* title;
    const char* right;  // "" for none
    bool back;
    const char* screenshot;
  };
  const Row rows[] = {
      {Kind::receivedLike, false, "收到的赞", "历史记录", true, "wallet_likes.png"},
      {Kind::fundBalance, false, "我的台券", "", true, "wallet_tai_notes.png"},
      {Kind::goldBarPurchase, false, "购置金条", "历史记录", true, "wallet_gold_bars.png"},
      {Kind::goldBarPurchase, true, "购置金条", "关闭", false, "wallet_gold_bars_modal.png"},
      {Kind::userExperience, false, "我的等级", "", true, "wallet_experience.png"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    auto screen = open(row.kind, row.modal);
    EXPECT_EQ(screen->title(), row.title);
    auto* right = screen->navigationItem().rightBarButtonItem().get();
    EXPECT_EQ(right ? right->title() : "", row.right);
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem() != nullptr, row.back);
    switch (row.kind) {
      case Kind::goldBarPurchase:
        // Packages and balance are waited for together, since having one does not mean the other
        // is there. 1,000 is the buyer's opening balance with its thousands grouped.
        ASSERT_TRUE(pumpUntil([&] { return screen->packages().size() == 4 && screen->availableGoldBarNumber(); }));
        EXPECT_EQ(screen->page().figureLabel().text(), "1,000");
        break;
      case Kind::fundBalance:
        ASSERT_TRUE(pumpUntil([&] { return screen->availableRevenueNumber().has_value(); }));
        EXPECT_EQ(screen->page().figureLabel().text(), "0");
        ASSERT_EQ(screen->page().sections().size(), 1u);
        EXPECT_EQ(screen->page().sections().at(0).at(0).title, "购置金条");
        EXPECT_EQ(screen->page().sections().at(0).at(0).subTitle, "0");  // today's notes
        break;
      case Kind::receivedLike:
        ASSERT_TRUE(pumpUntil([&] { return screen->availableLikesNumber().has_value(); }));
        EXPECT_EQ(screen->page().sections().size(), 2u);
        break;
      case Kind::userExperience:
      {
        ASSERT_TRUE(pumpUntil([&] { return !screen->page().sections().empty(); }));
        EXPECT_EQ(screen->page().sections()[0][0].title, "我的XP");
        // The cast holds for this kind alone: its page is the experience table, whose header
        // labels are read below.
        auto& exp = static_cast<KWLPropertyExpTableView&>(screen->page());
        EXPECT_EQ(exp.tableHeaderView()->frame().size.height, 208);
        EXPECT_EQ(exp.youBeatLabel().text(), "我击败了");
        EXPECT_EQ(exp.userLabel().text(), "用户");
        EXPECT_EQ(exp.toNextLevelLabel().text(), "距升级还需");
        EXPECT_EQ(exp.currentExpLabel().text(), "0%");
        break;
      }
    }
    keepScreenshot(row.screenshot);
  }
}

TEST_F(WalletScreenTest, APackageIsBoughtThroughTheSheetAndTheStoreAndAnnounced) {
  defaults().set(KWLPayWayKey, Value::array({"iap", "alipay", "martian", "brimcast_revenue"}));
  auto screen = open(Kind::goldBarPurchase);
  ASSERT_TRUE(pumpUntil([&] { return screen->packages().size() == 4 && screen->availableGoldBarNumber(); }));
  std::optional<std::int64_t> announced;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLPropertyGoldBarNumberUpdateNotification, [&](const auto& note) { announced = KWLGoldBarNumberUpdate::totalOf(note); });
  screen->purchasePackage(1);  // 300 bars and 15 free
  auto sheet = alert();
  ASSERT_TRUE(sheet);
  std::vector<std::string> titles;
  for (long i = 0; i < sheet->numberOfButtons(); ++i) {
    if (i != sheet->cancelButtonIndex()) titles.push_back(sheet->buttonTitleAtIndex(i));
  }
  // In the server's order; the way nobody knows gets no button.
  EXPECT_EQ(titles, (std::vector<std::string>{"Apple 账号支付", "支付宝支付", "用台券支付  300台券"}));
  EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "取消");
  keepScreenshot("wallet_pay_ways.png");
  ASSERT_TRUE(sheet->tapButtonWithTitle("Apple 账号支付"));
  ASSERT_TRUE(pumpUntil([&] { return announced.has_value(); }));
  // 1000 to start with, 300 bought and 15 free make 1315. The announced total, the screen's number
  // and the server's balance have to agree.
  EXPECT_EQ(*announced, 1315);
  EXPECT_EQ(screen->availableGoldBarNumber(), 1315);
  EXPECT_EQ(bars(buyer), 1315);
  EXPECT_FALSE(screen->InAppPurchaseOrderID().has_value());
  // The figure counts up to its new value, so the clock has to move before the label is read.
  advanceSeconds(3);
  EXPECT_EQ(screen->page().figureLabel().text(), "1,315");

  // The Tai-note way with no Tai notes.
  screen->purchasePackage(0);
  // The way's title carries the price, here 60 notes for the 60-bar package, and the tap needs
  // that exact text. The buyer has 0 notes, so an alert about too few notes comes instead of a
  // purchase.
  ASSERT_TRUE(alert()->tapButtonWithTitle("用台券支付  60台券"));
  EXPECT_EQ(alert()->title(), "台券不足");
  alert()->dismissWithClickedButtonIndex(0, false);

  // The purchase is in the records.
  screen->showGoldBarPurchaseRecords();
  advanceSeconds(1);
  // A borrowed pointer: the navigation stack holds the controller, also when another one is pushed
  // over it below. The cast gives null if some other screen came up.
  auto* records = dynamic_cast<KWLPropertyRecordsController*>(navigation->topViewController());
  ASSERT_TRUE(records);
  ASSERT_TRUE(pumpUntil([&] { return records->numberOfRecords() > 0; }));
  EXPECT_EQ(records->title(), "金条历史记录");
  auto row = std::dynamic_pointer_cast<KWLPRGoldBarPurchaseCell>(records->tableView().cellForRow({0, 0}));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->gbRecWayLabel().text(), "购置金条");
  EXPECT_EQ(row->gbRecNumLabel().text(), "315");
  EXPECT_FALSE(row->gbRecPayWayLabel().text().empty());
  EXPECT_FALSE(row->gbRecDateLabel().text().empty());
  EXPECT_TRUE(records->emptyView().isHidden());
  keepScreenshot("wallet_gold_bar_records.png");
  // Its right button opens the received custom-gift records.
  auto gifts = std::make_shared<ui::ViewController>();
  // The hook hands back the very controller made above, so the pointer comparison shows that the
  // button went through the hook.
  KWLShellHooks::setReceivedCustomGiftRecords([gifts] { return gifts; });
  ASSERT_TRUE(records->navigationItem().rightBarButtonItem());
  EXPECT_EQ(records->navigationItem().rightBarButtonItem()->title(), "礼物历史");
  records->navigationItem().rightBarButtonItem()->trigger();
  advanceSeconds(1);
  EXPECT_EQ(navigation->topViewController(), gifts.get());
  // The hook is global and its closure owns the controller, so it is cleared before the next test.
  KWLShellHooks::setReceivedCustomGiftRecords(nullptr);
}

// A payment outside the store: the app asks the aggregator, the aggregator's result reaches the
// app, and the notifier carries a settlement notice to the server. The app's and the server's
// balances are therefore waited for separately.
TEST_F(WalletScreenTest, AnAlipayPaymentIsSettledByTheAggregatorsNoticeToTheServer) {
  defaults().set(KWLPayWayKey, Value::array({"alipay"}));
  // The variant's Alipay return scheme.
  auto configuration = foundation::parseJson(servertest::clientConfigurationFor(serverOrigin)).value_or(Value());
  configuration["variants"]["com.qtx.qtx"]["AlipayAppKey"] = "alipayqtx";
  const std::string path = dataRoot().path() + "/alipay-config.json";
  ASSERT_TRUE(foundation::writeFileAtomically(path, configuration.dump()).ok());
  useConfiguration(path);
  auto aggregator = std::make_shared<services::LocalPaymentAggregator>(Value{{"result", "success"}});
  aggregator->setSettlementNotifier(&KWLStoreBackend::notifyPaymentSettlement);
  services::PaymentAggregator::setShared(aggregator);
  auto screen = open(Kind::goldBarPurchase);
  ASSERT_TRUE(pumpUntil([&] { return screen->packages().size() == 4 && screen->availableGoldBarNumber(); }));
  screen->purchasePackage(0);  // 60 bars
  ASSERT_TRUE(alert()->tapButtonWithTitle("支付宝支付"));
  ASSERT_TRUE(pumpUntil([&] { return screen->availableGoldBarNumber() == std::optional<std::int64_t>(1060); }));
  // The server's balance follows the aggregator's notice, not the app's word.
  ASSERT_TRUE(pumpUntil([&] { return bars(buyer) == 1060; }));
  services::PaymentAggregator::resetShared();
}

// The store charges but the validation gets no answer, which is the case where the screen must
// show a card and keep its order. Two posted notifications then try the rules: a card is for the
// order the screen holds, and a second card is not stacked on the first.
TEST_F(WalletScreenTest, AFailureReachesOnlyTheScreenOfItsOrderWithOneCard) {
  // With the store as the one way, the purchase starts without a sheet to tap.
  defaults().set(KWLPayWayKey, Value::array({"iap"}));
  Value fallback{{"enable", 1}, {"url", "https://pay.example.net/bars"}};
  KWLKVSAlipayModel::shareInstance().alipayH5JumpInfo(&fallback);
  // A second wallet screen that exists at the same time without being in the window; its view is
  // loaded by hand because nothing shows it.
  auto other = std::make_shared<KWLPropertyBaseController>(Kind::fundBalance);
  other->view();
  other->viewDidLoad();
  auto screen = open(Kind::goldBarPurchase);
  ASSERT_TRUE(pumpUntil([&] { return screen->packages().size() == 4; }));
  // A purchase whose validation cannot be answered: the server goes once the store charged.
  afterCharge = [this] {
    afterCharge = nullptr;
    stopServer();
  };
  screen->purchasePackage(0);
  ASSERT_TRUE(pumpUntil([&] { return screen->failureCard() != nullptr; }));
  // The failed order stays on the screen, unlike one that was credited, and the notifications
  // below are matched against it.
  const auto order = screen->InAppPurchaseOrderID();
  ASSERT_TRUE(order.has_value());
  keepScreenshot("wallet_failure_card.png");
  // Another order's failure (a background retry) and a second one of this order: no more cards.
  auto& center = foundation::NotificationCenter::defaultCenter();
  center.post(KWLInAppPurchaseFailureNotification, nullptr, Value{{"orderID", *order + 1000}});
  center.post(KWLInAppPurchaseFailureNotification, nullptr, Value{{"orderID", *order}});
  std::size_t cards = 0;
  // Adds 1 for a direct subview that is a failure card and 0 for the rest, so stacked cards would
  // show as 2 or more.
  for (const auto& v : screen->view()->subviews()) cards += dynamic_cast<KWLInAppPurchaseFailureView*>(v.get()) != nullptr;
  EXPECT_EQ(cards, 1u);
  EXPECT_EQ(other->failureCard(), nullptr);
  // A tap beside the card closes it; the close button of a new one too.
  screen->failureCard()->closeBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(screen->failureCard(), nullptr);
}

TEST_F(WalletScreenTest, TheLikesExchangeAndTheCashOutAskForTheirBindingsFirst) {
  auto likes = open(Kind::receivedLike);
  ASSERT_TRUE(pumpUntil([&] { return likes->availableLikesNumber().has_value(); }));
  static_cast<KWLPropertyLikeTableView&>(likes->page()).exchangeButton().sendActionsForControlEvents(
      ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title(), "兑换前，请告知您的手机号");  // the app's user has no phone on record
  EXPECT_EQ(alert()->buttonTitleAtIndex(1), "设置手机号码");
  alert()->dismissWithClickedButtonIndex(0, false);

  // Set before the screen is opened: it adds the cash-out as a second row below the purchase row.
  defaults().set(KWLPropertyTaiNoteCashoutEnableKey, true);
  auto notes = open(Kind::fundBalance);
  ASSERT_TRUE(pumpUntil([&] { return notes->page().sections().size() == 1; }));
  ASSERT_EQ(notes->page().sections()[0].size(), 2u);
  EXPECT_EQ(notes->page().sections()[0][1].title, "领微信红包");
  EXPECT_EQ(notes->page().sections()[0][1].subTitle, "0");  // yesterday's notes
  advanceSeconds(2);  // taps are taken again
  notes->page().didSelectRow(notes->page(), {0, 1});
  ASSERT_TRUE(pumpUntil([&] { return alert() != nullptr; }));
  EXPECT_EQ(alert()->title(), "提现前，需要绑定您的微信账号");  // a phone user without WeChat
  EXPECT_EQ(alert()->buttonTitleAtIndex(1), "绑定微信");
}

TEST_F(WalletScreenTest, APurchaseMadeBeforeTheBalanceLoadedAnnouncesTheServersBalance) {
  defaults().set(KWLPayWayKey, Value::array({"iap"}));
  // Fetched while the server still runs, because the screen opened below will not get a list of
  // its own.
  auto one = package(1);  // 60 bars
  stopServer();
  auto screen = open(Kind::goldBarPurchase);
  // A request sent after the screen's loads has failed: theirs have failed before it.
  bool probed = false;
  KWLNetworkingManagerSession::readMeSuccess([](const Value&) {}, [&](const net::HttpError&) { probed = true; });
  ASSERT_TRUE(pumpUntil([&] { return probed; }));
  // Three turns without waiting let callbacks that are already queued run, so the check below does
  // not come too early.
  for (int i = 0; i < 3; ++i) foundation::RunLoop::main().runOnce(std::chrono::milliseconds(0));
  ASSERT_FALSE(screen->availableGoldBarNumber().has_value());
  startServer();
  // Keeps a list rather than the last value, so a wrong total announced before the right one would
  // show. -1 stands for a notification without a total.
  std::vector<std::int64_t> announced;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLPropertyGoldBarNumberUpdateNotification,
      [&](const auto& note) { announced.push_back(KWLGoldBarNumberUpdate::totalOf(note).value_or(-1)); });
  // The package is handed over directly, as the screen has no list to index into. The total has to
  // come from the server: 1000 + 60 = 1060.
  screen->didSelectGoldBarPackage(one);
  ASSERT_TRUE(pumpUntil([&] { return !announced.empty(); }));
  EXPECT_EQ(announced, (std::vector<std::int64_t>{1060}));  // not 0 + 60
  EXPECT_EQ(screen->availableGoldBarNumber(), 1060);
  advanceSeconds(3);
  EXPECT_EQ(screen->page().figureLabel().text(), "1,060");
  EXPECT_EQ(bars(buyer), 1060);
}

TEST_F(WalletScreenTest, TheTaiNoteRowsOpenTheExchangeWhoseHeaderShowsTheAvailableNotes) {
  auto notes = open(Kind::fundBalance);
  ASSERT_TRUE(pumpUntil([&] { return notes->availableRevenueNumber().has_value(); }));
  advanceSeconds(2);
  notes->page().didSelectRow(notes->page(), {0, 0});
  advanceSeconds(1);
  auto* exchange = dynamic_cast<KWLTaiExchangeGoldTableViewController*>(navigation->topViewController());
  ASSERT_TRUE(exchange);
  EXPECT_EQ(exchange->title(), "购置金条");
  EXPECT_EQ(exchange->fundLabel().text(), "可用台券");
  EXPECT_EQ(exchange->fundBalanceLabel().text(), "0");
}

}  // namespace
}  // namespace kwltest
