// The gift panel and the gold-bar purchase screen against the real local back end: what
// the viewer sees after each tap for a given balance (badges, the balance left, the alert,
// the top message), the selection reaching the delegate, the sending charged once however
// often it is retried, and a purchase raising the panel's balance.
// With KWL_SCREENSHOT_DIR set, the panel and the purchase screen are kept as PNGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gifts/KWLCustomGiftViewController.h"
#include "gifts/KWLGiftBoxView.h"
#include "gifts/KWLGiftDisplayViewCell.h"
#include "gifts/KWLGiftPanelPresenter.h"
#include "gifts/KWLGiftSendRequest.h"
#include "gifts/KWLGiftViewController.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "models/room/KWLVoteOption.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpError.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TopBarMessage.h"
#include "tests/gifts/GiftServerFixture.h"
#include "wallet/KWLGoldBarNumberUpdate.h"
#include "network/KWLPing.h"
#include "platform/foundation/UserDefaults.h"
#include "wallet/KWLPropertyBaseController.h"

namespace kwltest {
namespace {

// Stands in for the room that would send the gifts: it sends nothing itself and just records. Each
// hand-over appends one entry to sent, notes and options, so the same index in the three vectors
// belongs to the same hand-over.
class RecordingDelegate : public KWLGiftViewControllerDelegate {
 public:
  void giftViewControllerDidSponsorGifts(const Packages& gifts, const std::shared_ptr<KWLVoteOption>& option,
                                         const std::optional<std::string>& note) override {
    options.push_back(option);
    sent.push_back({});
    // Counts are copied out instead of keeping the packages, so a later change to a shared package
    // cannot alter what was recorded.
    for (const auto& [key, package] : gifts) sent.back()[key] = package->gpCount();
    notes.push_back(note);
  }
  void giftViewWillDismiss() override { ++willDismiss; }
  std::vector<std::map<std::string, std::int64_t>> sent;
  std::vector<std::optional<std::string>> notes;
  std::vector<std::shared_ptr<KWLVoteOption>> options;
  int willDismiss = 0;
};

class GiftPanelScreenTest : public GiftServerFixture {
 protected:
  // The base set-up has to run first, since it signs in the viewer used here and starts the server
  // that the app will talk to.
  void SetUp() override {
    GiftServerFixture::SetUp();
    useApp(viewer);
    root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    delegate = std::make_shared<RecordingDelegate>();
  }
  // Opens a panel and returns it once both the balance and the catalogue are there, in whichever
  // order they arrive. Taps made earlier would meet an unknown balance or an empty list. The wait
  // uses EXPECT because an ASSERT cannot leave a function that returns a value.
  std::shared_ptr<KWLGiftViewController> openPanel(KWLGiftViewController::CustomGiftBlock block = {},
                                                   std::shared_ptr<KWLVoteOption> option = nullptr) {
    auto panel = std::make_shared<KWLGiftViewController>(std::move(block), option);
    auto broadcast = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(
        foundation::Value{{"id", broadcastID}, {"user", {{"id", host.id}, {"username", "host"}}}});
    panel->setBroadcast(broadcast);
    panel->setDelegate(delegate);
    // Presented without animation, so no time has to pass before the panel can be used.
    root->presentViewController(panel, false);
    EXPECT_TRUE(pumpUntil([&] { return panel->availableGoldBarNumber() && !panel->giftArray().empty(); }));
    window->layoutIfNeeded();
    return panel;
  }
  std::size_t indexIn(const KWLGiftViewController& panel, const std::string& name) {
    return indexOf(panel.giftArray(), name);
  }
  // Lays the window out first so that the cell reflects the current state. The result is null when
  // there is no cell at the index or it is of another type, so callers check it before use.
  std::shared_ptr<KWLGiftDisplayViewCell> cellAt(KWLGiftViewController& panel, std::size_t index) {
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<KWLGiftDisplayViewCell>(
        panel.giftBoxView().displayView().cellForItem(ui::IndexPath::forItem(static_cast<long>(index), 0)));
  }
  // Writes the picture into the test's own data directory in every run, so drawing is checked even
  // when no screenshots are wanted; the second copy depends on the environment variable.
  void keepScreenshot(const std::string& name) {
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name;
    // A failed ASSERT leaves just this helper. The calling test goes on, although it is marked as
    // failed.
    ASSERT_TRUE(renderer.writePng(png).ok());
    EXPECT_GT(std::filesystem::file_size(png), 4000u) << "more than a blank screen";
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      std::filesystem::create_directories(keep);
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
  }
  static void dismissAlerts() {
    for (const auto& alert : ui::Application::shared().visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
  }

  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<RecordingDelegate> delegate;
};

// Taps on one gift of the real catalogue for a given balance: what the cell, the balance
// label and the screen show afterwards.
TEST_F(GiftPanelScreenTest, TapsAreAcceptedWithinTheLimitAndTheBalanceShown) {
  // Every row opens its own panel for the viewer, who owns 1000 bars on the server, and then
  // replaces that balance by a posted total. Nothing has been chosen at that moment, so the full
  // total becomes available.
  struct Row {
    const char* name;
    std::int64_t balance;
    int taps;
    std::int64_t count;  // the badge afterwards (0: hidden)
    const char* left;    // the balance label afterwards
    bool alert;          // "金条不足，请前往购置金条"
    const char* message; // the top message, or ""
  };
  // A rose costs 10: of 30 bars three take everything and a fourth brings the alert while the
  // badge stays at 3. The aircraft costs 500: 1200 - 2 * 500 = 200, too little for a third. The
  // invalid gift leaves the balance as it was and answers with a top message instead of the alert.
  // Balances from a thousand on are shown with a comma.
  const Row rows[] = {
      {"玫瑰", 30, 3, 3, "0 可用", false, ""},                    // exactly covered
      {"玫瑰", 30, 4, 3, "0 可用", true, ""},                     // the fourth is refused
      {"玫瑰", 5, 1, 0, "5 可用", true, ""},                      // below the price
      {"爱心", 0, 1, 0, "0 可用", true, ""},                      // nothing left at all
      {"飞机", 1200, 3, 2, "200 可用", true, ""},                 // two of 500, not a third
      {"星星", 2500, 2, 0, "2,500 可用", false, "该礼物暂不支持赠送"},  // invalid: refused with its text
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " with " + std::to_string(row.balance));
    // The log is shared by all rows. Without clearing it, the last entry could be the message of
    // an earlier row.
    ui::TopBarMessage::clearLog();
    auto panel = openPanel();
    // Posted after openPanel has seen the server's balance, so that first reply cannot arrive
    // later and overwrite the row's number.
    KWLGoldBarNumberUpdate::post(row.balance);
    const std::size_t index = indexIn(*panel, row.name);
    for (int i = 0; i < row.taps; ++i) panel->tapGift(index);
    // Fetched after the taps, so the checks read the cell that is on screen now and not one from
    // before an update.
    auto cell = cellAt(*panel, index);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->numCountLabel().isHidden(), row.count == 0);
    if (row.count > 0) {
      EXPECT_EQ(cell->numCountLabel().text(), std::to_string(row.count));
    }
    EXPECT_EQ(panel->giftBoxView().goldBarNumLabel().text(), row.left);
    // Confirm follows the badge: a row whose taps were all refused must leave the button disabled.
    EXPECT_EQ(panel->giftBoxView().confirmButtonEnable(), row.count > 0);
    const auto alert = ui::Application::shared().topAlert();
    EXPECT_EQ(alert != nullptr, row.alert);
    if (alert) {
      EXPECT_EQ(alert->title(), "金条不足，请前往购置金条");
    }
    // Tests the first character, so an empty message skips the block. Such a row makes no
    // statement about the top message.
    if (*row.message) {
      ASSERT_FALSE(ui::TopBarMessage::log().empty());
      EXPECT_EQ(ui::TopBarMessage::log().back().text, row.message);
      EXPECT_EQ(ui::TopBarMessage::log().back().offsetY, 20);
    }
    // An alert left open would be found by topAlert in the next row, and root has to be free
    // before it presents the next panel.
    dismissAlerts();
    root->dismissViewController(false);
  }
}

// A custom gift takes the block's way out instead of the delegate's: the panel closes, the block
// gets the package, and the delegate hears neither of a dismissal nor of gifts.
TEST_F(GiftPanelScreenTest, AChosenCustomGiftClosesThePanelAndOpensItsScreen) {
  std::shared_ptr<KWLGiftPackage> chosen;
  auto panel = openPanel([&](const std::shared_ptr<KWLGiftPackage>& package) { chosen = package; });
  panel->tapGift(indexIn(*panel, "定制礼物"));
  advanceSeconds(1);
  // The wait must succeed before the next lines dereference chosen, hence ASSERT.
  ASSERT_TRUE(pumpUntil([&] { return chosen != nullptr; }));
  EXPECT_EQ(chosen->gift()->giftDescription(), "定制礼物");
  EXPECT_EQ(chosen->gpCount(), 0) << "the custom screen adds the first one itself";
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(delegate->willDismiss, 0);
  EXPECT_TRUE(delegate->sent.empty());
}

TEST_F(GiftPanelScreenTest, ConfirmHandsOverTheSelectionAndTheSendingIsChargedOnce) {
  auto panel = openPanel();
  ui::TopBarMessage::clearLog();
  // Nothing has been tapped yet, so this confirm must answer with the message and hand nothing to
  // the delegate.
  panel->confirm();
  ASSERT_FALSE(ui::TopBarMessage::log().empty());
  EXPECT_EQ(ui::TopBarMessage::log().back().text, "请选择礼物");
  EXPECT_EQ(root->presentedViewController(), panel.get()) << "an empty selection keeps the panel open";

  const std::size_t rose = indexIn(*panel, "玫瑰");
  for (int i = 0; i < 3; ++i) panel->tapGift(rose);
  // A copy of the map taken before confirm, which empties the panel's own selection. The requests
  // below are built from this copy.
  const auto packages = panel->sponsorGiftsDict();
  // Taken before confirm, while the panel is still open and the rose shows its badge.
  keepScreenshot("gift_panel.png");
  panel->confirm();
  ASSERT_EQ(delegate->sent.size(), 1u);
  EXPECT_EQ(delegate->sent[0], (std::map<std::string, std::int64_t>{{"3", 3}}));
  EXPECT_EQ(delegate->notes[0], std::nullopt);
  EXPECT_EQ(delegate->willDismiss, 1);
  EXPECT_TRUE(panel->sponsorGiftsDict().empty());

  // One sending, sent twice (a retry after a lost reply): one charge. A new sending of
  // the same gifts is a new charge.
  const std::int64_t before = bars(viewer);
  // The request id belongs to the object, not to the single send. Sending this object twice
  // repeats the id, which lets the server recognise the second as the same sending. Three roses at
  // 10 bars cost 30, charged once.
  KWLGiftSendRequest sending(packages, broadcastID, std::nullopt, std::nullopt);
  ASSERT_EQ(sending.body()["request_id"], sending.requestID());
  // Both callbacks set done, so a failed call ends the wait as well; ok becomes true on success
  // alone. Waiting for each reply keeps the two sends one after the other.
  auto sendAndWait = [&](KWLGiftSendRequest& request) {
    bool done = false, ok = false;
    request.send([&](const foundation::Value&) { done = ok = true; }, [&](const net::HttpError&) { done = true; });
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    return ok;
  };
  ASSERT_TRUE(sendAndWait(sending));
  // The repeat has to succeed too: a client that lost the first reply must learn that its gifts
  // were sent.
  ASSERT_TRUE(sendAndWait(sending));
  EXPECT_EQ(bars(viewer), before - 30);
  // The host gains what the viewer paid, also once. The account is new in this test, so the full
  // value is compared and not a difference.
  EXPECT_EQ(me(host)["n_station_notes"].get<std::int64_t>(), 30);
  // The same packages in a new object get a new id and count as a new sending, which brings the
  // total charge to 60.
  KWLGiftSendRequest next(packages, broadcastID, std::nullopt, std::nullopt);
  EXPECT_NE(next.requestID(), sending.requestID());
  ASSERT_TRUE(sendAndWait(next));
  EXPECT_EQ(bars(viewer), before - 60);
}

// Follows the two balances through one purchase. The server knows 1000 and the panel shows 500
// after choosing an aircraft. Buying 300 + 15 bars makes 1315 on the server, and the panel has to
// show 1315 - 500 = 815.
TEST_F(GiftPanelScreenTest, APurchaseFromThePanelRaisesItsBalanceLessTheTapsSoFar) {
  auto panel = openPanel();
  panel->tapGift(indexIn(*panel, "飞机"));  // 500 of 1000
  panel->giftBoxView().purchaseBarBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  advanceSeconds(1);  // the animated presentation ends
  auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(panel->presentedViewControllerShared());
  ASSERT_TRUE(navigation);
  // The purchase screen sits inside a navigation controller, so it is reached in two casts, each
  // checked before its result is used.
  auto* purchase = dynamic_cast<KWLPropertyBaseController*>(navigation->topViewController());
  ASSERT_TRUE(purchase);
  EXPECT_EQ(purchase->title(), "购置金条");
  ASSERT_TRUE(purchase->navigationItem().rightBarButtonItem());
  EXPECT_EQ(purchase->navigationItem().rightBarButtonItem()->title(), "关闭");
  EXPECT_EQ(purchase->navigationItem().leftBarButtonItem(), nullptr);
  // Packages and balance load separately. Both are needed, as the purchase picks a package by
  // index and the result is compared with the starting total.
  ASSERT_TRUE(pumpUntil([&] { return purchase->packages().size() == 4 && purchase->availableGoldBarNumber().has_value(); }));
  EXPECT_EQ(*purchase->availableGoldBarNumber(), 1000);
  keepScreenshot("gold_bar_purchase.png");

  foundation::UserDefaults::standard().set(KWLPayWayKey, foundation::Value::array({"iap"}));  // no sheet
  purchase->purchasePackage(1);  // 300 bars and 15 free, through the store
  // The total is compared as an optional, so a balance that is momentarily unknown keeps the wait
  // going instead of being read.
  ASSERT_TRUE(pumpUntil([&] { return purchase->availableGoldBarNumber() == std::optional<std::int64_t>(1315); }));
  // The server holds the full 1315: the aircraft is chosen but not confirmed, so its 500 bars are
  // missing in the panel alone.
  EXPECT_EQ(bars(viewer), 1315);
  EXPECT_EQ(panel->availableGoldBarNumber(), 815) << "the new total less the 500 already chosen";
  EXPECT_EQ(panel->giftBoxView().goldBarNumLabel().text(), "815 可用");

  // Closing the purchase screen must leave the panel underneath with nothing presented over it.
  purchase->navigationItem().rightBarButtonItem()->trigger();
  advanceSeconds(1);
  EXPECT_EQ(panel->presentedViewController(), nullptr);
}

// Opened for a vote option, both screens say "投票" and the gifts carry the option.
TEST_F(GiftPanelScreenTest, GiftsForAVoteOptionCarryIt) {
  auto option = KWLBaseModel::objectWithKeyValues<KWLVoteOption>(foundation::Value{{"id", 31}});
  auto panel = openPanel({}, option);
  EXPECT_EQ(panel->giftBoxView().sponsorBtn().currentTitle(), "投票");
  panel->tapGift(indexIn(*panel, "玫瑰"));
  panel->confirm();
  ASSERT_EQ(delegate->options.size(), 1u);
  // Compares pointers, so the delegate must receive the very option the panel was opened with and
  // not an equal copy.
  EXPECT_EQ(delegate->options[0], option);
  // Gives the confirmed panel time to go away before root presents the next screen.
  advanceSeconds(1);

  // The closed panel is still held by this test, so its catalogue can supply the gift. The package
  // starts with a count of 0.
  auto custom = std::make_shared<KWLCustomGiftViewController>(
      std::make_shared<KWLGiftPackage>(panel->giftArray().at(indexIn(*panel, "定制礼物"))), option);
  custom->setDelegate(delegate);
  root->presentViewController(custom, false);
  // The screen adds the first gift itself once it is ready; sending earlier would hand over a
  // count of 0.
  ASSERT_TRUE(pumpUntil([&] { return custom->giftPackage()->gpCount() == 1; }));
  EXPECT_EQ(custom->sponsorButton().currentTitle(), "投票");
  custom->send();
  ASSERT_EQ(delegate->options.size(), 2u);
  EXPECT_EQ(delegate->options[1], option);
}

// The overlay's way in: the panel's choice and, through a custom gift, the custom screen's
// choice with its note reach the one block.
TEST_F(GiftPanelScreenTest, ThePresenterHandsBothScreensChoicesToOneBlock) {
  // One entry per call of the block: the counts by gift id and the note. Both ways through the
  // presenter write here.
  std::vector<std::pair<std::map<std::string, std::int64_t>, std::optional<std::string>>> choices;
  // Opens a panel through the presenter and waits until it can be tapped. The block refers to
  // choices, which is declared before the panels and outlives them.
  auto open = [&] {
    auto panel = KWLGiftPanelPresenter::present(
        root, nullptr, nullptr, {},
        [&](const std::vector<std::shared_ptr<KWLGiftPackage>>& packages, const std::shared_ptr<KWLVoteOption>&,
            const std::optional<std::string>& note) {
          std::map<std::string, std::int64_t> counts;
          // The block gets a list where the delegate gets a map. Counting by id makes the
          // comparison independent of the list's order.
          for (const auto& p : packages) counts[std::to_string(*p->gift()->giftID())] = p->gpCount();
          choices.emplace_back(counts, note);
        });
    advanceSeconds(1);
    EXPECT_TRUE(pumpUntil([&] { return panel->availableGoldBarNumber() && !panel->giftArray().empty(); }));
    return panel;
  };
  auto panel = open();
  panel->tapGift(indexIn(*panel, "棒棒糖"));
  panel->confirm();
  // The first panel has to be gone before root can present the second one.
  advanceSeconds(1);
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_EQ(choices[0].first, (std::map<std::string, std::int64_t>{{"2", 1}}));
  EXPECT_EQ(choices[0].second, std::nullopt);

  panel = open();
  panel->tapGift(indexIn(*panel, "定制礼物"));
  advanceSeconds(1);
  // The presenter shows the custom screen itself, so the test looks for it at root instead of
  // creating it.
  auto custom = std::dynamic_pointer_cast<KWLCustomGiftViewController>(root->presentedViewControllerShared());
  ASSERT_TRUE(custom) << "the custom screen follows the closed panel";
  // Gives up the test's hold on the panel, so what follows shows that the custom screen reaches
  // the block without help from this reference.
  panel.reset();
  ASSERT_TRUE(pumpUntil([&] { return custom->giftPackage()->gpCount() == 1; }));
  custom->textView().insertText("加油");
  custom->send();
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[1].first, (std::map<std::string, std::int64_t>{{"8", 1}}));
  // The note typed on the custom screen comes through, while the panel's own choice above had
  // none.
  EXPECT_EQ(choices[1].second, std::optional<std::string>("加油"));
}

}  // namespace
}  // namespace kwltest
