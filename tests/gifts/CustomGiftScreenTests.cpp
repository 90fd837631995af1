// The custom gift screen and the custom-gift records against the real local back end: the
// first gift added by itself once the balance arrives, taps within the balance, the note
// rules at send, the sending charged and recorded with its note, and the records read page
// by page to the end, a refresh never mixed with a late page of the list before it.
// With KWL_SCREENSHOT_DIR set, the screen and the records are kept as PNGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "gifts/KWLCustomGiftRecordCell.h"
#include "gifts/KWLCustomGiftRecordViewController.h"
#include "gifts/KWLCustomGiftViewController.h"
#include "gifts/KWLCustomedGiftView.h"
#include "gifts/KWLGiftSendRequest.h"
#include "gifts/KWLGivingBarRecordCell.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "models/gifts/KWLSponsorRecord.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpError.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TopBarMessage.h"
#include "tests/gifts/GiftServerFixture.h"
#include "tests/server/StoreRoad.h"

namespace kwltest {
namespace {

// Stands in for the overlay that receives a send and records what it was given, without sending
// anything. `counts` copies the numbers at the moment of the call, because `sent` holds pointers
// to packages whose counts can still change.
class RecordingDelegate : public KWLGiftViewControllerDelegate {
 public:
  void giftViewControllerDidSponsorGifts(const Packages& gifts, const std::shared_ptr<KWLVoteOption>&,
                                         const std::optional<std::string>& note) override {
    sent = gifts;
    counts.clear();
    for (const auto& [key, package] : gifts) counts[key] = package->gpCount();
    // The parameter hides the member of the same name, so `this->` is needed.
    this->note = note;
    ++calls;
  }
  void giftViewWillDismiss() override { ++willDismiss; }
  Packages sent;
  std::map<std::string, std::int64_t> counts;
  std::optional<std::string> note;
  int calls = 0;
  int willDismiss = 0;
};

class CustomGiftScreenTest : public GiftServerFixture {
 protected:
  void SetUp() override {
    // The base set-up has to come first, as the viewer and the window used below belong to it.
    GiftServerFixture::SetUp();
    useApp(viewer);
    root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    delegate = std::make_shared<RecordingDelegate>();
  }
  // Returns once the balance is there. The screen adds its first gift by itself at that moment, so
  // callers can check the count right away. The wait uses EXPECT because ASSERT cannot be used in
  // a function that returns a value; after a timeout the screen is still handed back.
  std::shared_ptr<KWLCustomGiftViewController> openScreen() {
    const auto gifts = catalogue();
    auto package = std::make_shared<KWLGiftPackage>(gifts.at(indexOf(gifts, "定制礼物")));
    auto screen = std::make_shared<KWLCustomGiftViewController>(package, nullptr);
    screen->setDelegate(delegate);
    root->presentViewController(screen, false);
    EXPECT_TRUE(pumpUntil([&] { return screen->availableGoldBarNumber().has_value(); }));
    window->layoutIfNeeded();
    return screen;
  }
  // Replaces the text through the field's own editing calls, one deletion at a time, so the screen
  // sees changes as it would from a keyboard.
  static void type(ui::TextView& field, const std::string& text) {
    while (!field.text().empty()) field.deleteBackward();
    field.insertText(text);
  }
  // Writes the picture into the test's data folder and checks it on each run; the copy for people
  // is made just when KWL_SCREENSHOT_DIR is set. A failed ASSERT in here ends this helper and not
  // the test that called it.
  void keepScreenshot(const std::string& name) {
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name;
    ASSERT_TRUE(renderer.writePng(png).ok());
    EXPECT_GT(std::filesystem::file_size(png), 4000u) << "more than a blank screen";
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      std::filesystem::create_directories(keep);
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
  }
  // `count` custom gifts from the viewer to the host, one sending each, with numbered notes.
  void sendCustomGifts(int count) {
    // 2980 more bars (and 220 free) through the store's road.
    const auto order = call(viewer, "purchaseBars", {{"bar_product_id", 4}, {"channel", "iap"}});
    // The order id is read from this reply next, so a failed purchase has to stop here.
    ASSERT_EQ(order.status, 200) << order.text;
    const std::int64_t orderId = order.data()["transaction_record"]["id"].get<std::int64_t>();
    // The steps depend on each other: the order gives the id, the store charge for that id gives
    // the receipt, and iapValidate needs both. Putting the order id into the transaction name
    // keeps the names of different orders apart.
    const auto charge = servertest::chargeAtStore(server->origin(), "T-custom-" + std::to_string(orderId),
                                                  servertest::productIdOf(4), std::to_string(orderId));
    ASSERT_EQ(call(viewer, "iapValidate", {{"receipt-data", charge.receiptBase64}, {"id", orderId}}).status, 200);
    // One request per gift gives one record per note, with "note 0" the oldest. At 100 bars each,
    // 25 gifts cost 2500, more than the 1000 the viewer starts with; the purchase above raises
    // that to 4200.
    for (int i = 0; i < count; ++i) {
      const auto sent = call(viewer, "bulkSponsorBroadcast",
                             {{"broadcast_id", broadcastID},
                              {"sponsor_products", {{{"sponsor_product_id", 8}, {"n_sponsor_products", 1}}}},
                              {"note", "note " + std::to_string(i)}});
      ASSERT_EQ(sent.status, 200) << sent.text;
    }
  }
  // Shows the records either as a sheet of their own or inside a navigation controller. The mode
  // is set before presenting. It does not wait for data, so the caller has to pump until the first
  // page is in.
  std::shared_ptr<KWLCustomGiftRecordViewController> openRecords(unsigned long type, bool sheet) {
    auto records = std::make_shared<KWLCustomGiftRecordViewController>(type);
    records->setIsPresent(sheet);
    if (sheet) {
      root->presentViewController(records, false);
    } else {
      root->presentViewController(std::make_shared<ui::NavigationController>(records), false);
    }
    return records;
  }

  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(CustomGiftScreenTest, TheFirstGiftIsAddedByItselfAndTheSendingCarriesTheNote) {
  auto screen = openScreen();
  EXPECT_EQ(screen->giftPackage()->gpCount(), 1) << "added once the balance arrived";
  EXPECT_EQ(screen->giftView().numCountLabel().text(), "1");
  // The three leading bytes are U+FFFC, the object replacement character, which marks the place of
  // an inline object in text. 900 is the balance of 1000 less the one gift of 100 already chosen.
  EXPECT_EQ(screen->availableBarLabel().text(), "\xEF\xBF\xBC 900 可用");
  EXPECT_EQ(screen->placeholderLabel().text(), "请输入礼物附加信息，只有主播可见。");
  EXPECT_EQ(screen->sponsorButton().currentTitle(), "赞助");
  // A tap on the gift adds another one: two at 100 bars make the list cost 200.
  screen->giftView().bgButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(screen->giftPackage()->gpCount(), 2);
  EXPECT_EQ(screen->listCost(), 200);

  type(screen->textView(), "生日快乐，今晚唱一首歌吧，谢谢主播一直以来的陪伴和鼓励！");
  EXPECT_EQ(screen->placeholderLabel().text(), "") << "the hint goes with the first change";
  advanceSeconds(0.5);  // the keyboard and the note field end their animations
  keepScreenshot("custom_gift.png");
  EXPECT_DOUBLE_EQ(screen->textView().frame().height(), KWLCustomGiftViewController::kTallNoteHeight)
      << "a two-line note makes the field taller";
  // The field is emptied and filled again here, so it has to shrink back to its normal height,
  // while the hint stays away.
  type(screen->textView(), "生日快乐");
  EXPECT_DOUBLE_EQ(screen->textView().frame().height(), KWLCustomGiftViewController::kNoteHeight);
  EXPECT_EQ(screen->placeholderLabel().text(), "") << "and does not come back";

  // Sending from the screen just hands the chosen gifts and the note to the delegate and empties
  // the screen's own list. The key "8" is the product id as text, the same product that
  // sendCustomGifts asks for by number.
  screen->send();
  ASSERT_EQ(delegate->calls, 1);
  EXPECT_EQ(delegate->counts, (std::map<std::string, std::int64_t>{{"8", 2}}));
  EXPECT_EQ(delegate->note, std::optional<std::string>("生日快乐"));
  EXPECT_EQ(delegate->willDismiss, 0);
  EXPECT_TRUE(screen->sponsorGiftsDict().empty());

  // The overlay's sending: charged 200 and recorded with its note on both sides.
  KWLGiftSendRequest sending(delegate->sent, broadcastID, std::nullopt, *delegate->note);
  bool done = false;
  // Both callbacks set `done`, so a refused request ends the wait at once with its message instead
  // of running into the timeout.
  sending.send([&](const foundation::Value&) { done = true; }, [&](const net::HttpError& e) {
    ADD_FAILURE() << e.message;
    done = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  // 1000 - 200 = 800. The 900 shown earlier was a preview on the screen; nothing had been charged
  // for it.
  EXPECT_EQ(bars(viewer), 800);
  const auto sent = call(viewer, "getMySendingUserSponsorRecords").data()["user_sponsor_records"];
  // Two gifts in one sending make one record with a count of 2, not two records. The size is
  // asserted because the lines below index into the list.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["note"], "生日快乐");
  EXPECT_EQ(sent[0]["n_sponsor_products"], 2);
  EXPECT_EQ(sent[0]["n_bars"], 200);
  EXPECT_EQ(call(host, "getMyReceivedUserSponsorRecords").data()["user_sponsor_records"].size(), 1u);
}

TEST_F(CustomGiftScreenTest, ASendIsRefusedWithoutAGiftOrWithANoteTooLong) {
  struct Row {
    const char* what;
    std::string note;
    bool sent;
    const char* message;
  };
  const std::string letters200(200, 'a');
  std::string emoji100;
  // Each emoji is four bytes but two UTF-16 units, so 100 of them are exactly 200 units in 400
  // bytes.
  for (int i = 0; i < 100; ++i) emoji100 += "\xF0\x9F\x8E\x81";  // a gift emoji: two UTF-16 units
  // The limit of 200 counts UTF-16 units, neither bytes nor visible characters: 100 emoji pass
  // with 400 bytes, and 100 emoji plus "x" are refused with just 101 characters.
  const Row rows[] = {
      {"a note of 200", letters200, true, ""},
      {"a note of 201", letters200 + "b", false, "留言不能超过200个字"},
      {"200 units of emoji", emoji100, true, ""},
      {"201 units", emoji100 + "x", false, "留言不能超过200个字"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The log and the call count outlive a screen, so both are reset for each row; otherwise an
    // earlier row's message or call could satisfy the checks below.
    ui::TopBarMessage::clearLog();
    delegate->calls = 0;
    // The delegate only records, so no row spends any bars and each new screen again finds enough
    // for its first gift.
    auto screen = openScreen();
    type(screen->textView(), row.note);
    screen->send();
    EXPECT_EQ(delegate->calls, row.sent ? 1 : 0);
    if (!row.sent) {
      ASSERT_FALSE(ui::TopBarMessage::log().empty());
      EXPECT_EQ(ui::TopBarMessage::log().back().text, row.message);
      EXPECT_EQ(root->presentedViewController(), screen.get()) << "the screen stays";
      EXPECT_EQ(screen->textView().text(), row.note) << "the note is kept";
    }
    // Closes the screen that a refused row left open, so that the next row can present its own on
    // the same root.
    root->dismissViewController(false);
    advanceSeconds(1);  // a sent screen's own animated closing ends
  }

  // A balance below the price: the alert instead of the first gift, and a send with nothing
  // chosen keeps the screen and the note.
  ASSERT_EQ(call(viewer, "bulkSponsorBroadcast",
                 {{"broadcast_id", broadcastID},
                  {"sponsor_products", {{{"sponsor_product_id", 5}, {"n_sponsor_products", 1}}}}})
                .status,
            200);  // a castle: all 1000 bars
  ui::TopBarMessage::clearLog();
  auto screen = openScreen();
  EXPECT_EQ(screen->giftPackage()->gpCount(), 0);
  // Asserted first because the next lines use the alert. It is then dismissed, so the send below
  // is tried with the plain screen in front.
  ASSERT_TRUE(ui::Application::shared().topAlert());
  EXPECT_EQ(ui::Application::shared().topAlert()->title(), "金条不足，请前往购置金条");
  ui::Application::shared().topAlert()->dismissWithClickedButtonIndex(0, false);
  type(screen->textView(), "加油");
  // The note is short enough here, so the refusal can come only from the empty gift list.
  screen->send();
  EXPECT_EQ(delegate->calls, 0);
  ASSERT_FALSE(ui::TopBarMessage::log().empty());
  EXPECT_EQ(ui::TopBarMessage::log().back().text, "请选择礼物");
  EXPECT_EQ(screen->textView().text(), "加油");
  EXPECT_EQ(root->presentedViewController(), screen.get());
}

// Calls a static function, so it needs neither the server nor a screen. The room line takes 70
// UTF-16 units: 35 emoji are exactly 70 and fit, and one more letter makes 71.
TEST(CustomGiftNote, ShowsInTheRoomAtOnceOnlyWhenShort) {
  struct Row {
    std::string note;
    bool fits;
  };
  std::string emoji35;
  for (int i = 0; i < 35; ++i) emoji35 += "\xF0\x9F\x8E\x81";
  const Row rows[] = {{"", true}, {std::string(70, 'a'), true}, {std::string(71, 'a'), false},
                      {emoji35, true}, {emoji35 + "x", false}};
  for (const Row& row : rows) EXPECT_EQ(KWLCustomGiftViewController::noteFitsRoomLine(row.note), row.fits) << row.note;
}

TEST_F(CustomGiftScreenTest, RecordsArePagedToTheEnd) {
  // 25 records with 20 on the first page leave 5 for the second, enough to show both a full page
  // and the end of the list.
  sendCustomGifts(25);
  struct Row {
    unsigned long type;
    bool sheet;
    const char* screenshot;
  };
  const Row rows[] = {{KWLCustomGiftRecordViewController::kReceivedType, true, "custom_gift_records_received.png"},
                      {KWLCustomGiftRecordViewController::kSentType, false, "custom_gift_records_sent.png"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.screenshot);
    // The same 25 sendings are read from both sides: the host sees them as received, the viewer as
    // sent.
    useApp(row.type == KWLCustomGiftRecordViewController::kReceivedType ? host : viewer);
    auto records = openRecords(row.type, row.sheet);
    ASSERT_TRUE(pumpUntil([&] { return records->dataArray().size() == 20; }));
    EXPECT_FALSE(records->reachedEnd());
    EXPECT_EQ(records->dataArray().front()->note(), std::optional<std::string>("note 24")) << "newest first";
    // Cells exist once the table has been laid out, so this has to come before cellForRow.
    window->layoutIfNeeded();
    auto& table = records->tableView();
    ASSERT_TRUE(table.cellForRow(ui::IndexPath::forRow(0, 0)));
    if (row.type == KWLCustomGiftRecordViewController::kReceivedType) {
      // Each type of list uses its own cell class; the cast gives null if the table built the
      // other one, which the assertion below catches.
      auto first = std::dynamic_pointer_cast<KWLCustomGiftRecordCell>(table.cellForRow(ui::IndexPath::forRow(0, 0)));
      auto second = std::dynamic_pointer_cast<KWLCustomGiftRecordCell>(table.cellForRow(ui::IndexPath::forRow(1, 0)));
      ASSERT_TRUE(first && second);
      EXPECT_TRUE(first->lineView().isHidden());
      EXPECT_FALSE(second->lineView().isHidden());
      EXPECT_EQ(first->giftNameLabel().text(), "定制礼物 x1");
      EXPECT_EQ(first->bioLabel().text(), "note 24");
      EXPECT_FALSE(first->timeLabel().text().empty());
      ASSERT_TRUE(records->navBarView());
      EXPECT_LT(records->navBarView()->frame().y(), records->tableView().frame().y());
    } else {
      auto first = std::dynamic_pointer_cast<KWLGivingBarRecordCell>(table.cellForRow(ui::IndexPath::forRow(0, 0)));
      ASSERT_TRUE(first);
      EXPECT_EQ(first->titleLabel().text(), "赠送金条");
      // The sent list shows a gift as bars given away, so the price of 100 carries a minus sign.
      EXPECT_EQ(first->barNumberLabel().text(), "-100");
      EXPECT_EQ(first->giftNameLabel().text(), "定制礼物x1");
    }
    keepScreenshot(row.screenshot);

    records->loadMore();
    ASSERT_TRUE(pumpUntil([&] { return records->dataArray().size() == 25; }));
    EXPECT_TRUE(records->reachedEnd());
    EXPECT_EQ(records->dataArray().back()->note(), std::optional<std::string>("note 0"));
    // The list can be full while a request is still counted, so the count has to drop to zero
    // first; the check after the next loadMore would otherwise see the old request.
    ASSERT_TRUE(pumpUntil([&] { return records->requestsInFlight() == 0; }));
    records->loadMore();  // at the end: nothing is asked
    EXPECT_EQ(records->requestsInFlight(), 0);
    EXPECT_EQ(records->dataArray().size(), 25u);

    // A refresh while a later page is on its way: only the fresh first page is shown.
    records->refresh();
    // Refreshing goes back to the first 20 records and makes a further loadMore possible again,
    // which the overlap below needs.
    ASSERT_TRUE(pumpUntil([&] { return records->requestsInFlight() == 0; }));
    ASSERT_EQ(records->dataArray().size(), 20u);
    records->loadMore();
    records->refresh();
    // Nothing is pumped between the two calls, so neither answer can have been handled yet and
    // both requests are still open.
    ASSERT_EQ(records->requestsInFlight(), 2);
    // Waits for both answers, so the second page has had its chance to arrive, in whichever order
    // they come. If it were added, the list would have 25 records.
    ASSERT_TRUE(pumpUntil([&] { return records->requestsInFlight() == 0; }));
    std::set<std::string> notes;
    // The notes are numbered and so differ from record to record; a record listed twice would
    // leave the set smaller than the list.
    for (const auto& r : records->dataArray()) notes.insert(r->note().value_or(""));
    EXPECT_EQ(records->dataArray().size(), 20u) << "the late second page is dropped";
    EXPECT_EQ(notes.size(), records->dataArray().size()) << "no record twice";
    root->dismissViewController(false);
  }
}

}  // namespace
}  // namespace kwltest
