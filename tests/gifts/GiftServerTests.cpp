// Gifts end to end against the real local back end (kwl-server's code on 127.0.0.1 with
// SQLite): the viewer's panel rules choose the gifts, the gift call sends them, both
// balances move by exactly the price, the broadcaster's poller hands the gift to the gift
// lines, which count its combo and show a custom gift's note and vote badge, and a send
// the balance does not cover is refused with its text and charges nothing.
#include <gtest/gtest.h>

#include <chrono>

#include "app/core/KWLUtility.h"
#include "gifts/KWLGiftDanmakuCell.h"
#include "gifts/KWLGiftDanmakuController.h"
#include "gifts/KWLGiftPreciousView.h"
#include "gifts/KWLGiftSelection.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "room/KWLBroadcastActivities.h"
#include "server/app/ServerApp.h"
#include "tests/app/AppUiTestSupport.h"
#include "tests/server/ServerTestSupport.h"

namespace kwltest {
namespace {

// Read at each call rather than once, so the server and the API client follow the clock when a
// test advances it.
std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             foundation::Clock::current().wallNow().time_since_epoch())
      .count();
}

// The broadcaster's side: gift events of the poll go to the gift lines.
class GiftLinesDelegate : public KWLBroadcastActivitiesDelegate {
 public:
  // Shares ownership of the gift lines, so they exist for as long as the poller can still deliver
  // a task to this delegate.
  explicit GiftLinesDelegate(std::shared_ptr<KWLGiftDanmakuController> lines) : lines_(std::move(lines)) {}
  void broadcastActivitiesLike(const foundation::Value&) override {}
  void broadcastActivitiesComment(const std::shared_ptr<KWLCommentModel>&) override {}
  // Counted as the sign that a poll reply has been handled; pollOnce compares this number before
  // and after.
  void broadcastActivitiesUpdateBroadcast(const std::shared_ptr<KWLBroadcast>&) override { ++replies; }
  void broadcastActivitiesGiftDanmakuTask(const std::shared_ptr<KWLGiftComboTask>& task) override {
    lines_->addNewTask(task);
  }
  int replies = 0;

 private:
  std::shared_ptr<KWLGiftDanmakuController> lines_;
};

class GiftServerTest : public AppUiTest {
 protected:
  // Leaves a server, a host with a running broadcast and a viewer, but no poller: tests that watch
  // the broadcaster's side make one after switching the app to the host.
  void SetUp() override {
    AppUiTest::SetUp();
    auto options = servertest::inProcessOptions(dataRoot().path() + "/server", [] { return wallMs(); });
    options.startIngest = false;
    options.config.initialBars = 1000;
    // The poll interval given to the app. pollOnce advances up to 2000 ms per call, so this has to
    // stay below that or the wait runs out.
    options.config.activitiesPollMs = 1500;
    server = std::make_unique<kwlserver::ServerApp>(options);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    client = std::make_unique<servertest::ApiClient>(server->origin(), [] { return wallMs(); });
    const std::string path = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(server->origin())).ok());
    // Has to follow the server's start and the writing of the file, because the app takes the
    // server's address from it.
    useConfiguration(path);
    host = signIn("13900000031");
    viewer = signIn("13900000032");
    const auto created = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    ASSERT_EQ(created.status, 200) << created.text;
    broadcastID = created.data()["broadcast"]["id"].get<std::int64_t>();
    ASSERT_EQ(call(host, "startBroadcast", {{"broadcast_id", broadcastID}}).status, 200);
  }
  void TearDown() override {
    // Ends polling before the server goes away, so no request is left running against a stopped
    // server. Tests without a poller leave the pointer null.
    if (poller) poller->broadcastActiveitiesEnd();
    server->stop();
    AppUiTest::TearDown();
  }
  servertest::SignedInUser signIn(const std::string& line) {
    return servertest::signInWithFixedCode(*client, line, servertest::kFixedSmsCode);
  }
  servertest::Reply call(const servertest::SignedInUser& who, const std::string& op, servertest::json body = {}) {
    servertest::RequestOptions options;
    options.sessionKey = who.sessionKey;
    // A null body, the default, becomes an empty object, so readMe and the like can be called
    // without parameters.
    return client->post(op, body.is_null() ? servertest::json::object() : std::move(body), options);
  }
  servertest::json me(const servertest::SignedInUser& who) { return call(who, "readMe").data()["me"]; }
  // Changes who the app's own calls are made for. Requests made through call are not affected, as
  // they carry the session key of the user passed in.
  void useApp(const servertest::SignedInUser& who) {
    auto user = std::make_shared<KWLUser>();
    user->setUserID(who.id);
    user->setUserName(std::string("app user"));
    KWLUtility::loginSuccess(user, who.sessionKey);
    KWLUtility::setCurrentUser(user);
  }
  // The viewer's catalogue through the app's call.
  std::vector<std::shared_ptr<KWLGift>> catalogue() {
    // Filled by the callback while pumpUntil runs. It stays empty if the call fails or the reply
    // has no product list, and done ends the wait either way.
    std::vector<std::shared_ptr<KWLGift>> gifts;
    bool done = false;
    KWLNetworkingManagerWallet::sponsorProductsWithBroadcastUserID(
        host.id,
        [&](const foundation::Value& reply) {
          if (const auto* list = foundation::findPath(reply, "data.sponsor_products")) {
            gifts = KWLBaseModel::objectArrayWithKeyValuesArray<KWLGift>(*list);
          }
          done = true;
        },
        [&](const net::HttpError&) { done = true; });
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    return gifts;
  }
  // Sends a confirmed selection with the app's call; the error text on failure.
  std::optional<std::string> send(const KWLGiftSelection::Packages& packages) {
    foundation::Value list = foundation::Value::array();
    for (const auto& [key, package] : packages) {
      // The product id comes from the gift and the count from the package. The map's key is not
      // used, so it need not match the id.
      list.push_back({{"sponsor_product_id", *package->gift()->giftID()}, {"n_sponsor_products", package->gpCount()}});
    }
    bool done = false;
    // Empty means success. Callers therefore compare the result with nullopt or with the exact
    // text shown to the user.
    std::optional<std::string> failure;
    KWLNetworkingManagerWallet::bulkSponsorGiftList(
        list, broadcastID, std::nullopt, std::nullopt, [&](const foundation::Value&) { done = true; },
        [&](const net::HttpError& e) {
          failure = KWLNetworkingManager::errorMessage(e);
          done = true;
        });
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    return failure;
  }
  static std::size_t indexOf(const std::vector<std::shared_ptr<KWLGift>>& gifts, const std::string& name) {
    for (std::size_t i = 0; i < gifts.size(); ++i) {
      if (gifts[i]->giftDescription() == name) return i;
    }
    ADD_FAILURE() << name << " is not in the catalogue";
    return 0;
  }
  // Waits for the broadcaster's next poll reply.
  void pollOnce() {
    // Remembers the number of replies so that any later one ends the loop. At an interval of 1500
    // ms the next poll falls due well within the 2000 steps of 1 ms.
    const int before = delegate->replies;
    for (int i = 0; i < 2000 && delegate->replies == before; ++i) {
      advance(std::chrono::milliseconds(1));
      // The reply comes over a real connection while time is moved by hand. Waiting for open
      // requests after each step lets a reply arrive before the clock moves on.
      pumpUntil([&] { return poller->requestsInFlight() == 0; });
    }
    ASSERT_GT(delegate->replies, before);
  }

  std::unique_ptr<kwlserver::ServerApp> server;
  std::unique_ptr<servertest::ApiClient> client;
  servertest::SignedInUser host, viewer;
  std::int64_t broadcastID = 0;
  std::shared_ptr<GiftLinesDelegate> delegate;
  std::shared_ptr<KWLBroadcastActivities> poller;
};

// Follows one gift the whole way: chosen by the panel's rules, sent by the app, booked on both
// accounts and shown by the host's gift lines. One app plays both sides, so the current user is
// switched in between.
TEST_F(GiftServerTest, AGiftAndAComboReachTheBroadcasterAndMoveBothBalancesByThePrice) {
  useApp(viewer);
  const auto gifts = catalogue();
  ASSERT_FALSE(gifts.empty());
  KWLGiftSelection selection;
  selection.setCatalogue(gifts);
  // The balance is read from the server, so the selection starts from what the viewer really owns.
  const auto owned = me(viewer)["n_bars"].get<std::int64_t>();
  selection.setOwnedGoldBars(owned);
  const std::size_t rose = indexOf(gifts, "玫瑰");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(selection.tap(rose), KWLGiftSelection::TapOutcome::added);
  KWLGiftSelection::Packages chosen;
  ASSERT_EQ(selection.confirm(&chosen), KWLGiftSelection::ConfirmOutcome::sent);
  // Read before the send, because the check is on the increase: three roses at 10 bars must add
  // 30.
  const auto notesBefore = me(host)["n_station_notes"].get<std::int64_t>();
  ASSERT_EQ(send(chosen), std::nullopt);
  EXPECT_EQ(me(viewer)["n_bars"], owned - 30);
  EXPECT_EQ(me(host)["n_station_notes"].get<std::int64_t>(), notesBefore + 30);

  // The broadcaster's poll hands the combo of three to the gift lines, which count it.
  useApp(host);
  // Shown in the window like on the broadcaster's screen, since the lines' animation is part of
  // what is checked.
  auto lines = std::make_shared<KWLGiftDanmakuController>();
  window->addSubview(lines->view());
  // Set before polling starts, so the first reply already finds its receiver. pollOnce also reads
  // its counter and needs it.
  delegate = std::make_shared<GiftLinesDelegate>(lines);
  poller = KWLBroadcastActivities::make();
  poller->setDelegate(delegate);
  poller->broadcastActiveitiesStart(broadcastID);
  pollOnce();
  const auto& card = lines->cell(0);
  ASSERT_TRUE(card->animatingCombo());
  EXPECT_EQ(card->giftText(), "送了一朵玫瑰");
  // Comes to 2.51 s, just past the moment when the third step is due. Stopping earlier would still
  // show a smaller count.
  advanceSeconds(0.7 + 2 * 0.9 + 0.01);  // three steps with the gift's 0.3 s pause
  EXPECT_EQ(card->comboText(), "X 3");

  // A precious gift plays its full-screen run on the broadcaster's screen.
  useApp(viewer);
  // The selection is used again: confirm emptied it but kept the balance at 1000 - 30 = 970, so
  // the aircraft at 500 is covered. Both sends together cost 530.
  ASSERT_EQ(selection.tap(indexOf(gifts, "飞机")), KWLGiftSelection::TapOutcome::added);
  ASSERT_EQ(selection.confirm(&chosen), KWLGiftSelection::ConfirmOutcome::sent);
  ASSERT_EQ(send(chosen), std::nullopt);
  EXPECT_EQ(me(viewer)["n_bars"], owned - 530);
  // Back to the host before polling, since the poller asks as the app's current user.
  useApp(host);
  pollOnce();
  pollOnce();  // one poll surely asked after the send
  // The aircraft waits for its sender's line, still showing the roses, then takes it and
  // starts its run.
  for (int i = 0; i < 100 && !lines->preciousView()->isAnimating(); ++i) advanceSeconds(0.1);
  // The loop above gives the run up to 100 steps of 0.1 s to begin and stops at once when it does,
  // so the check meets the run while it is still playing.
  EXPECT_TRUE(lines->preciousView()->isAnimating());
  EXPECT_EQ(lines->preciousView()->currentCode(), "aircraft");
}

// Sends a custom gift with a note and a vote option as the viewer, then polls as the host and
// looks for both on the first card.
TEST_F(GiftServerTest, ACustomGiftsNoteAndVoteOptionReachTheBroadcastersCard) {
  const auto vote = call(host, "startVoteInBroadcast",
                         {{"broadcast_id", broadcastID}, {"duration", 5}, {"vote_option_names", {"red", "blue"}}});
  ASSERT_EQ(vote.status, 200) << vote.text;
  const auto& options = vote.data()["vote"]["vote_options"];
  // Stays 0 if no option has order number 1, which the ASSERT after the loop reports. Numbers
  // start at 0, so 1 is the second name, "blue".
  std::int64_t optionB = 0;
  for (const auto& o : options) {
    if (o["order_no"] == 1) optionB = o["id"].get<std::int64_t>();
  }
  ASSERT_NE(optionB, 0);
  useApp(viewer);
  const auto gifts = catalogue();
  const auto custom = gifts.at(indexOf(gifts, "定制礼物"));
  ASSERT_TRUE(custom->isCustomGift());
  const servertest::json item = {{"sponsor_product_id", *custom->giftID()}, {"n_sponsor_products", 1}};
  // Sent through the API client and not the app, so this test covers the server and the receiving
  // side without the custom gift screen.
  const auto sent = call(viewer, "bulkSponsorBroadcast",
                         {{"broadcast_id", broadcastID},
                          {"sponsor_products", servertest::json::array({item})},
                          {"note", "for blue"},
                          {"vote_option_id", optionB}});
  ASSERT_EQ(sent.status, 200) << sent.text;

  useApp(host);
  // Fixes the language before the card is built, so its texts and images do not depend on the
  // machine's setting. It is removed again at the end.
  foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, "zh-Hans");
  auto lines = std::make_shared<KWLGiftDanmakuController>();
  window->addSubview(lines->view());
  delegate = std::make_shared<GiftLinesDelegate>(lines);
  poller = KWLBroadcastActivities::make();
  poller->setDelegate(delegate);
  poller->broadcastActiveitiesStart(broadcastID);
  pollOnce();
  const auto& card = lines->cell(0);
  // The later checks read what this card shows, which makes sense only once the gift has been
  // taken up by the line.
  ASSERT_TRUE(card->animatingCombo());
  EXPECT_FALSE(card->customGiftLogo().isHidden());
  EXPECT_FALSE(card->customGiftNote().isHidden());
  // The note has to arrive word for word as it was sent.
  EXPECT_EQ(card->customGiftNote().currentTitle(), "for blue");
  EXPECT_FALSE(card->voteButton().isHidden());
  ASSERT_TRUE(card->voteButton().currentImage());
  // The badge follows the option's place in the vote: the second option, order number 1, is drawn
  // as B.
  EXPECT_EQ(card->voteButton().currentImage()->name(), "vote_B");
  foundation::UserDefaults::standard().remove(KWLLanguageSettingsKey);
}

// Tests the refusal twice, in the panel's rules and on the server, because the app's idea of the
// balance can be out of date.
TEST_F(GiftServerTest, ASendTheBalanceDoesNotCoverIsRefusedAndChargesNothing) {
  useApp(viewer);
  const auto gifts = catalogue();
  KWLGiftSelection selection;
  selection.setCatalogue(gifts);
  selection.setOwnedGoldBars(1000);
  const std::size_t ship = indexOf(gifts, "游轮");  // 3000 bars
  // 3000 bars against 1000, so the very first tap is refused and the selection stays empty.
  EXPECT_EQ(selection.tap(ship), KWLGiftSelection::TapOutcome::refusedBalance) << "the panel refuses it first";

  // Sent anyway (a stale balance), the server refuses it with the same words.
  auto package = std::make_shared<KWLGiftPackage>(gifts[ship]);
  package->setGpCount(1);
  // The package is built by hand to get past the panel's rules. The text must equal the title of
  // the panel's own alert, so the user reads the same words from either side.
  EXPECT_EQ(send({{"7", package}}), std::optional<std::string>("金条不足，请前往购置金条"));
  // Read from the server after the refusal: the whole 1000 are still there, so nothing was taken
  // in part.
  EXPECT_EQ(me(viewer)["n_bars"], 1000);
}

}  // namespace
}  // namespace kwltest
