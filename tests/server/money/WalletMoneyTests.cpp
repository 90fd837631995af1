// The money operations of kwl-server: an in-app purchase credits its bars once, whatever
// is validated again, across a restart and against forged or mismatched receipts; an
// aggregator charge settles once on the aggregator's notice; likes become station notes,
// station notes become gold bars, a cash-out meets each gate in turn; and the record lists
// hold all of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "server/core/Database.h"
#include "server/core/Schema.h"
#include "server/development/DevelopmentCommands.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/StoreRoad.h"

namespace servertest {
namespace {

class WalletMoneyTest : public ServerFixture {
 protected:
  void SetUp() override {
    config().initialBars = 1000;
    config().socialAccounts["wechat"] = {"wx-uid-1", "wx-token-1", "微信用户"};
    start();
    host = signInByPhone("13900000061");
    viewer = signInByPhone("13900000062");
  }
  // Every user's bars and station notes, and the free part of each, equal the sums of their
  // ledgers, and the free parts stay within the balances.
  void expectLedgersEqualBalances() {
    std::string error;
    auto db = kwlserver::Database::open(options_.dataDir + "/kwl-server.sqlite", &error);
    ASSERT_TRUE(db) << error;
    std::lock_guard lock(db->mutex());
    const auto off = db->query(
        "SELECT id FROM users u WHERE n_bars != (SELECT COALESCE(SUM(delta), 0) FROM balance_entries e WHERE "
        "e.user_id = u.id) OR station_notes != (SELECT COALESCE(SUM(delta), 0) FROM station_note_entries e WHERE "
        "e.user_id = u.id) OR n_free_bars != (SELECT COALESCE(SUM(free_delta), 0) FROM balance_entries e WHERE "
        "e.user_id = u.id) OR station_notes_free != (SELECT COALESCE(SUM(free_delta), 0) FROM station_note_entries e "
        "WHERE e.user_id = u.id) OR n_free_bars NOT BETWEEN 0 AND n_bars OR station_notes_free NOT BETWEEN 0 AND "
        "station_notes");
    EXPECT_TRUE(off.empty()) << off.size() << " users whose balances differ from their ledgers";
  }
  // Writes a user's real-name or video certificate state as a reviewer would.
  void setCertificate(const char* table, std::int64_t user, const std::string& status) {
    std::string error;
    auto db = kwlserver::Database::open(options_.dataDir + "/kwl-server.sqlite", &error);
    ASSERT_TRUE(db) << error;
    std::lock_guard lock(db->mutex());
    if (std::string(table) == "certificates") {
      db->run("INSERT OR REPLACE INTO certificates (user_id, realname, credential_type, credential_identifier, status, "
              "updated_ms) VALUES (?, '主播', 'id_card', '110101199003077777', ?, 0)",
              {user, status});
    } else {
      db->run("INSERT OR REPLACE INTO video_certificates (user_id, file, status, updated_ms) VALUES (?, 'v.mp4', ?, 0)",
              {user, status});
    }
  }
  std::int64_t bars(const SignedInUser& who) { return call(who, "readMe").data()["me"]["n_bars"].get<std::int64_t>(); }
  std::int64_t notes(const SignedInUser& who) {
    return call(who, "getMyStationNotes").data()["station_notes_available"].get<std::int64_t>();
  }
  std::int64_t order(const SignedInUser& who, std::int64_t package, const std::string& channel = "iap") {
    const Reply reply = call(who, "purchaseBars", {{"bar_product_id", package}, {"channel", channel}});
    EXPECT_EQ(reply.status, 200) << reply.text;
    return reply.data()["transaction_record"]["id"].get<std::int64_t>();
  }
  std::string charge(const std::string& transaction, std::int64_t package, const std::string& username) {
    const StoreCharge c = chargeAtStore(app().origin(), transaction, productIdOf(package), username);
    EXPECT_EQ(c.status, 200);
    return c.receiptBase64;
  }
  Reply validate(const SignedInUser& who, const std::string& receipt, json id) {
    json body = {{"receipt-data", receipt}};
    if (!id.is_null()) body["id"] = id;
    return call(who, "iapValidate", body);
  }
  // The host earns station notes: the viewer, live in the host's broadcast, sends gifts.
  void earnNotes(int likes, int gifts) {
    const Reply created = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    ASSERT_EQ(created.status, 200) << created.text;
    const std::int64_t broadcast = created.data()["broadcast"]["id"].get<std::int64_t>();
    ASSERT_EQ(call(host, "startBroadcast", {{"broadcast_id", broadcast}}).status, 200);
    if (likes > 0) {
      ASSERT_EQ(call(viewer, "likeBroadcast", {{"broadcast_id", broadcast}, {"n_likes", likes}}).status, 200);
    }
    for (int i = 0; i < gifts; ++i) {
      const Reply sent = call(viewer, "sponsorBroadcast", {{"broadcast_id", broadcast}, {"sponsor_product_id", 3}});
      ASSERT_EQ(sent.status, 200) << sent.text;
    }
  }

  // Buys the package through the store's whole road (a payment of its price).
  void buy(const SignedInUser& who, std::int64_t package) {
    const std::int64_t id = order(who, package);
    const Reply valid = validate(who, charge("T-" + std::to_string(id), package, std::to_string(id)), id);
    ASSERT_EQ(valid.status, 200) << valid.text;
    ASSERT_EQ(valid.body["meta"]["success"], true);
  }
  std::int64_t goLive(const SignedInUser& who) {
    const Reply created = call(who, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    EXPECT_EQ(created.status, 200) << created.text;
    const std::int64_t id = created.data()["broadcast"]["id"].get<std::int64_t>();
    EXPECT_EQ(call(who, "startBroadcast", {{"broadcast_id", id}}).status, 200);
    return id;
  }
  // Gives `amount` bars as yachts (1,000), roses (10) and hearts (1): in the broadcast, or in a
  // one-to-one chat with `chatWith`.
  void give(const SignedInUser& from, std::int64_t amount, std::int64_t broadcast, const SignedInUser* chatWith = nullptr) {
    const std::int64_t yachts = amount / 1000, roses = amount % 1000 / 10, hearts = amount % 10;
    for (auto [product, count] : {std::pair{5, yachts}, std::pair{3, roses}, std::pair{1, hearts}}) {
      if (count == 0) continue;
      const Reply sent =
          chatWith ? call(from, "sponsorConversation",
                          {{"target_type", "one_to_one"}, {"target_id", chatWith->id}, {"sponsor_product_id", product},
                           {"n_sponsor_products", count}})
                   : call(from, "bulkSponsorBroadcast",
                          {{"broadcast_id", broadcast},
                           {"sponsor_products", json::array({{{"sponsor_product_id", product}, {"n_sponsor_products", count}}})}});
      ASSERT_EQ(sent.status, 200) << sent.text;
    }
  }
  // Whole yuan the user may cash out now.
  std::int64_t cashable(const SignedInUser& who) {
    const json read = call(who, "readCashout").data();
    EXPECT_EQ(read["station_note_cashout_amount"], read["cashout_amount"].get<std::int64_t>() * 10);
    return read["cashout_amount"].get<std::int64_t>();
  }
  // Binds a WeChat account of the user's own (the server knows one test account at a time).
  void bindWeChat(const SignedInUser& who, const std::string& uid) {
    config().socialAccounts["wechat"] = {uid, uid + "-token", "微信用户"};
    stop();
    start();
    ASSERT_EQ(call(who, "bindOauth", {{"site", "wechat"}, {"site_user_uid", uid}, {"access_token", uid + "-token"}}).status,
              200);
  }
  Reply cashOut(const SignedInUser& who, std::int64_t yuan) {
    return call(who, "cashoutRevenue", {{"amount", yuan}, {"wechat_app_id", "wx-app"}});
  }

  SignedInUser host, viewer;
};

TEST_F(WalletMoneyTest, AStoreTransactionCreditsItsOrderOnceAcrossRepeatsAndARestart) {
  const std::int64_t id = order(viewer, 2);  // 300 bars and 15 free
  const std::string receipt = charge("T-1", 2, std::to_string(id));
  // The store charges a transaction once: asking again answers the same receipt.
  EXPECT_EQ(charge("T-1", 2, std::to_string(id)), receipt);
  const Reply first = validate(viewer, receipt, id);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.body["meta"]["success"], true);
  EXPECT_EQ(bars(viewer), 1315);
  stop();
  start();
  const Reply again = validate(viewer, receipt, id);
  EXPECT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.body["meta"]["success"], true);
  EXPECT_EQ(validate(viewer, receipt, nullptr).body["meta"]["success"], true);  // a record that lost its id
  EXPECT_EQ(bars(viewer), 1315);
  // The same payment cannot settle a second order.
  const std::int64_t second = order(viewer, 2);
  EXPECT_EQ(validate(viewer, receipt, second).status, 400);
  EXPECT_EQ(bars(viewer), 1315);
}

TEST_F(WalletMoneyTest, ReceiptsThatDoNotMatchTheirOrderAreRefusedWith400) {
  const std::int64_t mine = order(viewer, 1);
  const std::int64_t hosts = order(host, 1);
  const std::string good = charge("T-2", 1, std::to_string(mine));
  std::string forged = good;
  forged[forged.size() / 2] = forged[forged.size() / 2] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    SignedInUser who;
    std::string receipt;
    json id;
  };
  const Case cases[] = {
      {"not Base64", viewer, "%%%", mine},
      {"a changed byte", viewer, forged, mine},
      {"another package", viewer, charge("T-3", 4, std::to_string(mine)), mine},
      {"the id of another order", viewer, good, hosts},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate(c.who, c.receipt, c.id).status, 400) << c.name;
  }
  // A good receipt of another account's order: refused without a credit, with a status the
  // app keeps the receipt on (its owner validates it later).
  const Case others[] = {
      {"another user's order", host, good, mine},
      {"a receipt for the host's order sent by the viewer", viewer, charge("T-5", 1, std::to_string(hosts)), hosts},
  };
  for (const auto& c : others) {
    const Reply refused = validate(c.who, c.receipt, c.id);
    EXPECT_EQ(refused.status, 403) << c.name;
    EXPECT_EQ(refused.errorCode(), "not_your_order") << c.name;
  }
  EXPECT_EQ(bars(viewer), 1000);
  EXPECT_EQ(bars(host), 1000);
  EXPECT_EQ(validate(viewer, good, mine).body["meta"]["success"], true);
  EXPECT_EQ(bars(viewer), 1060);
}

TEST_F(WalletMoneyTest, AnAggregatorChargeSettlesOnTheAggregatorsNoticeOnly) {
  const Reply reply = call(viewer, "purchaseBars", {{"bar_product_id", 3}, {"channel", "alipay"}});
  ASSERT_EQ(reply.status, 200) << reply.text;
  const json charge = reply.data()["pingpp_charge"];
  EXPECT_EQ(charge["amount"], 9800);
  EXPECT_EQ(bars(viewer), 1000);
  for (int i = 0; i < 2; ++i) {
    auto [status, body] = notifyAsAggregator(app().origin(), {{"charge_id", charge["id"]}, {"result", "success"}});
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body["status"], "settled");
  }
  EXPECT_EQ(bars(viewer), 2040);
  EXPECT_EQ(notifyAsAggregator(app().origin(), {{"charge_id", "ch_none"}, {"result", "success"}}).first, 404);
}

// The period sums of received likes count every like of a request, more than its hearts
// too, and not the broadcaster's own; they agree with the running total.
TEST_F(WalletMoneyTest, ReceivedLikesPerPeriodCountEveryLikeOfOthers) {
  const Reply created = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
  ASSERT_EQ(created.status, 200) << created.text;
  const std::int64_t broadcast = created.data()["broadcast"]["id"].get<std::int64_t>();
  ASSERT_EQ(call(host, "startBroadcast", {{"broadcast_id", broadcast}}).status, 200);
  ASSERT_EQ(call(viewer, "likeBroadcast", {{"broadcast_id", broadcast}, {"n_likes", 45}}).status, 200);
  ASSERT_EQ(call(host, "likeBroadcast", {{"broadcast_id", broadcast}, {"n_likes", 3}}).status, 200);
  const json likes = call(host, "getMyReceivedLikes").data();
  EXPECT_EQ(likes["n_likes_received"], 45);
  EXPECT_EQ(likes["n_likes_received_today"], 45);
  EXPECT_EQ(likes["n_likes_received_this_month"], 45);
}

TEST_F(WalletMoneyTest, LikesBecomeStationNotesAndStationNotesBecomeGoldBars) {
  earnNotes(25, 0);
  json likes = call(host, "getMyReceivedLikes").data();
  EXPECT_EQ(likes["n_likes_exchangeable"], 25);
  EXPECT_EQ(likes["n_max_station_notes"], 2);
  EXPECT_EQ(call(host, "exchangeLikes", {{"n_likes", 26}}).status, 400);
  const Reply exchanged = call(host, "exchangeLikes", {{"n_likes", 25}, {"request_id", "x-1"}});
  ASSERT_EQ(exchanged.status, 200) << exchanged.text;
  EXPECT_EQ(call(host, "exchangeLikes", {{"n_likes", 25}, {"request_id", "x-1"}}).data(), exchanged.data());
  EXPECT_EQ(notes(host), 2);
  EXPECT_EQ(call(host, "getMyReceivedLikes").data()["n_likes_exchangeable"], 5);  // the rest stays

  earnNotes(0, 10);  // ten roses
  const std::int64_t available = notes(host);
  ASSERT_GE(available, 60);
  const Reply bought = call(host, "createStationNoteToBar", {{"bar_product_id", 1}});
  ASSERT_EQ(bought.status, 200) << bought.text;
  EXPECT_EQ(bought.data()["bar_purchase"]["station_note_cost"], 60);
  EXPECT_EQ(notes(host), available - 60);
  EXPECT_EQ(bars(host), 1060);
  EXPECT_EQ(call(host, "createStationNoteToBar", {{"bar_product_id", 4}}).status, 400);  // 2980 notes
  EXPECT_EQ(notes(host), available - 60);

  // The records: the exchange of likes, every station-note change, the purchase.
  EXPECT_EQ(call(host, "getMyLikeToStationNotes").data()["deposits"][0]["extra"]["n_likes"], 20);
  const json records = call(host, "getMyTransactionRecords").data()["transaction_records"];
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records[0]["channel"], "bar_purchase");
  EXPECT_EQ(records[0]["station_note_amount"], -60);
  const json purchases = call(host, "getMyBarPurchases").data()["bar_purchases"];
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_EQ(purchases[0]["payment_method"], "station_note");
  EXPECT_EQ(purchases[0]["bar_product"]["id"], 1);
}

TEST_F(WalletMoneyTest, ACashOutMeetsEachGateInTurn) {
  buy(viewer, 2);  // the roses are paid for: only paid bars become notes that cash out
  earnNotes(0, 30);
  const std::int64_t available = notes(host);
  const json cashout = {{"amount", 1}, {"wechat_app_id", "wx-app"}};
  // A phone user without WeChat.
  json read = call(host, "readCashout", {{"wechat_app_id", "wx-app"}}).data();
  EXPECT_EQ(read["bind_phonenumber"], true);
  EXPECT_EQ(read["bind_wechat"], false);
  EXPECT_EQ(read["cashout_amount"], available / 10);
  EXPECT_EQ(call(host, "cashoutRevenue", cashout).errorCode(), "wechat_required");
  // A WeChat user without a phone.
  const Reply login = api().post("login", {{"site", "wechat"}, {"site_user_uid", "wx-uid-1"}, {"access_token", "wx-token-1"}});
  ASSERT_EQ(login.status, 200) << login.text;
  SignedInUser wechat{login.data()["me"]["id"].get<std::int64_t>(), login.data()["session_key"].get<std::string>()};
  EXPECT_EQ(call(wechat, "cashoutRevenue", cashout).errorCode(), "phone_required");
  // The host binds a WeChat account of his own: now the identity check.
  config().socialAccounts["wechat"] = {"wx-uid-2", "wx-token-2", "主播"};
  config().realNameRequired = true;
  stop();
  start();
  EXPECT_EQ(call(host, "bindOauth", {{"site", "wechat"}, {"site_user_uid", "wx-uid-2"}, {"access_token", "bad"}}).status, 400);
  ASSERT_EQ(call(host, "bindOauth", {{"site", "wechat"}, {"site_user_uid", "wx-uid-2"}, {"access_token", "wx-token-2"}}).status,
            200);
  EXPECT_EQ(call(host, "cashoutRevenue", cashout).errorCode(), "verification_required");
  config().realNameRequired = false;
  stop();
  start();
  // The amounts: whole yuan, at most what the notes cover, each request once.
  EXPECT_EQ(call(host, "cashoutRevenue", {{"amount", available / 10 + 1}, {"wechat_app_id", "wx-app"}}).errorCode(),
            "over_limit");
  EXPECT_EQ(call(host, "cashoutRevenue", {{"amount", 0}, {"wechat_app_id", "wx-app"}}).status, 400);
  json once = cashout;
  once["request_id"] = "c-1";
  ASSERT_EQ(call(host, "cashoutRevenue", once).status, 200);
  ASSERT_EQ(call(host, "cashoutRevenue", once).status, 200);
  EXPECT_EQ(notes(host), available - 10);
  EXPECT_EQ(call(host, "getMyTransactionRecords").data()["transaction_records"][0]["channel"], "cashout");
}

TEST_F(WalletMoneyTest, APaymentThatArrivesAfterAFailureMarkSettlesTheOrderOnce) {
  // Only the owner marks an order failed.
  const std::int64_t mine = order(viewer, 1);  // 60 bars
  EXPECT_EQ(call(host, "purchaseFailed", {{"order_id", mine}}).status, 400);
  EXPECT_EQ(call(host, "purchaseFailed", {{"order_id", 999999}}).status, 400);
  ASSERT_EQ(call(viewer, "purchaseFailed", {{"order_id", mine}}).status, 200);
  // The store's payment for it arrives all the same: credited once, listed, and no success
  // without the credit.
  const std::string receipt = charge("T-F1", 1, std::to_string(mine));
  for (int i = 0; i < 2; ++i) {
    const Reply validated = validate(viewer, receipt, mine);
    ASSERT_EQ(validated.status, 200) << validated.text;
    EXPECT_EQ(validated.body["meta"]["success"], true);
    EXPECT_EQ(validated.data()["me"]["n_bars"], 1060);
  }
  EXPECT_EQ(bars(viewer), 1060);
  const json listed = call(viewer, "getMyBarPurchases").data()["bar_purchases"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], mine);

  // The aggregator: a failure mark by the app or a "fail" notice, then its success notice.
  for (const char* mark : {"purchaseFailed", "fail notice"}) {
    SCOPED_TRACE(mark);
    const std::int64_t before = bars(viewer);
    const Reply ordered = call(viewer, "purchaseBars", {{"bar_product_id", 2}, {"channel", "alipay"}});
    ASSERT_EQ(ordered.status, 200);
    const json chargeId = ordered.data()["pingpp_charge"]["id"];
    if (std::string(mark) == "purchaseFailed") {
      ASSERT_EQ(call(viewer, "purchaseFailed", {{"order_id", ordered.data()["transaction_record"]["id"]}}).status, 200);
    } else {
      EXPECT_EQ(notifyAsAggregator(app().origin(), {{"charge_id", chargeId}, {"result", "fail"}}).second["status"],
                "failed");
    }
    for (int i = 0; i < 2; ++i) {
      auto [status, body] = notifyAsAggregator(app().origin(), {{"charge_id", chargeId}, {"result", "success"}});
      EXPECT_EQ(status, 200);
      EXPECT_EQ(body["status"], "settled");
    }
    EXPECT_EQ(bars(viewer), before + 315);
  }
  expectLedgersEqualBalances();
}

TEST_F(WalletMoneyTest, TheServerHoldsEveryCashOutGateItAdvertises) {
  buy(viewer, 2);  // the roses are paid for: only paid bars become notes that cash out
  earnNotes(0, 30);
  const std::int64_t available = notes(host);
  config().socialAccounts["wechat"] = {"wx-uid-2", "wx-token-2", "主播"};
  config().realNameRequired = true;
  config().videoCertificateRequired = true;
  stop();
  start();
  ASSERT_EQ(call(host, "bindOauth", {{"site", "wechat"}, {"site_user_uid", "wx-uid-2"}, {"access_token", "wx-token-2"}}).status,
            200);
  const json bindings = call(host, "getMyAccountBindings").data();
  EXPECT_EQ(bindings["certificate_enable"], true);
  EXPECT_EQ(bindings["video_certificate_enable"], true);
  const json cashout = {{"amount", 1}, {"wechat_app_id", "wx-app"}};
  struct Step {
    const char* realName;
    const char* video;
    const char* code;  // "" for a cash-out
  };
  const Step steps[] = {
      {"waiting", "approved", "verification_required"},
      {"approved", "unapproved", "video_verification_required"},
      {"approved", "waiting", "video_verification_required"},
      {"approved", "failed", "video_verification_required"},
      {"approved", "approved", ""},
  };
  for (const auto& step : steps) {
    setCertificate("certificates", host.id, step.realName);
    setCertificate("video_certificates", host.id, step.video);
    EXPECT_EQ(call(host, "cashoutRevenue", cashout).errorCode(), step.code) << step.realName << " " << step.video;
  }
  EXPECT_EQ(notes(host), available - 10);
  expectLedgersEqualBalances();
}

TEST_F(WalletMoneyTest, AnAgentsTeamIsRankedByNotesEarnedWithinEachRelation) {
  std::string error;
  const SignedInUser agent = signInByPhone("13900000063");
  ASSERT_EQ(kwlserver::DevelopmentCommands::setAgent(options_.dataDir, std::to_string(agent.id) + "=on", &error), 0)
      << error;
  const SignedInUser second = signInByPhone("13900000064");
  // A broadcaster live, with the viewer's roses (10 notes each) sent in it.
  auto live = [&](const SignedInUser& who) {
    const Reply created = call(who, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    EXPECT_EQ(created.status, 200) << created.text;
    const std::int64_t id = created.data()["broadcast"]["id"].get<std::int64_t>();
    EXPECT_EQ(call(who, "startBroadcast", {{"broadcast_id", id}}).status, 200);
    return id;
  };
  auto gifts = [&](std::int64_t broadcast, int n) {
    for (int i = 0; i < n; ++i) {
      const Reply sent = call(viewer, "sponsorBroadcast", {{"broadcast_id", broadcast}, {"sponsor_product_id", 3}});
      ASSERT_EQ(sent.status, 200) << sent.text;
    }
  };
  const std::int64_t hostLive = live(host), secondLive = live(second);
  const std::int64_t rose = [&] {
    const std::int64_t before = notes(host);
    gifts(hostLive, 1);
    return notes(host) - before;
  }();
  ASSERT_GT(rose, 0);
  // Both join a day later by the server's clock; gifts in the same millisecond as an
  // acceptance count.
  advanceMs(24 * 3600 * 1000 + 470);
  for (const auto& who : {host, second}) {
    ASSERT_EQ(call(agent, "inviteBroadcaster", {{"user_id", who.id}}).status, 200);
    ASSERT_EQ(call(who, "acceptInvitation", {{"user_id", agent.id}}).status, 200);
  }
  gifts(hostLive, 1);
  gifts(secondLive, 5);
  advanceMs(10);
  // The host, who changed last, earned less: the second broadcaster ranks first.
  ASSERT_EQ(call(agent, "updateAgencyRelation", {{"user_id", host.id}, {"revenue_ratio", 30}}).status, 200);
  json team = call(agent, "getMyBroadcasters").data();
  ASSERT_EQ(team["accepted_broadcasters"].size(), 2u);
  EXPECT_EQ(team["accepted_broadcasters"][0]["id"], second.id);
  EXPECT_EQ(team["accepted_broadcasters"][0]["agency_relation"]["station_notes"], 5 * rose);
  EXPECT_EQ(team["accepted_broadcasters"][1]["agency_relation"]["station_notes"], rose);
  EXPECT_EQ(team["total_station_notes"], 6 * rose);

  // A former member's notes stop at the relation's end.
  advanceMs(10);
  ASSERT_EQ(call(agent, "removeBroadcaster", {{"user_id", second.id}}).status, 200);
  advanceMs(10);
  gifts(secondLive, 3);
  team = call(agent, "getMyBroadcasters").data();
  ASSERT_EQ(team["relieved_broadcasters"].size(), 1u);
  EXPECT_EQ(team["relieved_broadcasters"][0]["agency_relation"]["station_notes"], 5 * rose);
  EXPECT_EQ(team["total_station_notes"], rose);
  expectLedgersEqualBalances();
}

// Station notes buy packages, packages give bars, bars given become notes again: two accounts
// passing one purchase back and forth, in rooms and in chats, end every turn with what they
// began with, and never with more to cash out than was paid.
TEST_F(WalletMoneyTest, TheNotesPackageGiftLoopGainsNothing) {
  const std::int64_t hostLive = goLive(host), viewerLive = goLive(viewer);
  buy(viewer, 4);  // 298 yuan: 2,980 bars and 220 free
  auto all = [&] { return bars(host) + notes(host) + bars(viewer) + notes(viewer); };
  const std::int64_t start = all();
  ASSERT_EQ(start, 2000 + 3200);
  const std::pair<std::int64_t, std::int64_t> packages[] = {{4, 2980}, {3, 980}, {2, 300}, {1, 60}};  // id, notes
  const SignedInUser* from = &viewer;
  const SignedInUser* to = &host;
  for (int turn = 0; turn < 4; ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    give(*from, bars(*from), to == &host ? hostLive : viewerLive, turn % 2 == 1 ? to : nullptr);
    // All the paid value is in notes now, most with the receiver, a few left over with the giver.
    EXPECT_EQ(cashable(host) + cashable(viewer), 298);
    // The receiver turns every note it can into bars, the biggest packages first.
    for (const auto& [package, price] : packages) {
      while (notes(*to) >= price) {
        const Reply bought = call(*to, "createStationNoteToBar", {{"bar_product_id", package}});
        ASSERT_EQ(bought.status, 200) << bought.text;
      }
    }
    EXPECT_EQ(all(), start);
    std::swap(from, to);
  }
  // The last holder gives everything; the receiver cashes out its share of the payment.
  give(*from, bars(*from), to == &host ? hostLive : viewerLive);
  const std::int64_t share = cashable(*to);
  EXPECT_EQ(share + cashable(*from), 298);
  bindWeChat(*to, "wx-loop");
  EXPECT_EQ(cashOut(*to, share + 1).errorCode(), "over_limit");
  EXPECT_EQ(cashOut(*to, share).status, 200);
  EXPECT_EQ(cashable(*to), 0);
  expectLedgersEqualBalances();
}

// Bars nobody paid for (a new account's starting bars, a purchase's bonus) and notes from
// likes reach the receiver as notes like any others, but only paid bars raise what it may
// cash out.
TEST_F(WalletMoneyTest, StartingBarsBonusBarsAndLikesGiveNotesThatDoNotCashOut) {
  const SignedInUser third = signInByPhone("13900000065");
  const std::int64_t hostLive = goLive(host);
  struct Row {
    const char* what;
    std::function<void()> act;
    std::int64_t notes;  // the host's notes it adds
    std::int64_t yuan;   // what the host may cash out after it
  };
  const Row rows[] = {
      {"a new account's starting bars given in the room", [&] { give(viewer, 1000, hostLive); }, 1000, 0},
      {"a new account's starting bars given in a chat", [&] { give(third, 1000, 0, &host); }, 1000, 0},
      {"the bars of a purchase of 30 yuan", [&] { buy(viewer, 2); give(viewer, 300, hostLive); }, 300, 30},
      {"the purchase's 15 bonus bars", [&] { give(viewer, 15, 0, &host); }, 15, 30},
      {"60 likes exchanged",
       [&] {
         ASSERT_EQ(call(third, "likeBroadcast", {{"broadcast_id", hostLive}, {"n_likes", 60}}).status, 200);
         ASSERT_EQ(call(host, "exchangeLikes", {{"n_likes", 60}}).status, 200);
       },
       6, 30},
  };
  std::int64_t expected = notes(host);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.act();
    expected += row.notes;
    EXPECT_EQ(notes(host), expected);
    EXPECT_EQ(call(host, "readMe").data()["me"]["n_station_notes"], expected);
    EXPECT_EQ(cashable(host), row.yuan);
  }
  bindWeChat(host, "wx-free");
  EXPECT_EQ(cashOut(host, 31).errorCode(), "over_limit");
  ASSERT_EQ(cashOut(host, 30).status, 200);
  EXPECT_EQ(notes(host), expected - 300);
  EXPECT_EQ(cashOut(host, 1).errorCode(), "over_limit");
  expectLedgersEqualBalances();
}

// Paid bars keep their worth on every road: given, turned into notes, the notes into a package
// (its free notes spent first), the package's bars given again (paid bars spent first).
TEST_F(WalletMoneyTest, PaidBarsCashOutAfterGiftsAndNotePackages) {
  const std::int64_t hostLive = goLive(host), viewerLive = goLive(viewer);
  buy(viewer, 2);  // 300 bars paid, 15 free
  give(viewer, 315, hostLive);
  EXPECT_EQ(notes(host), 315);
  EXPECT_EQ(cashable(host), 30);
  ASSERT_EQ(call(host, "createStationNoteToBar", {{"bar_product_id", 1}}).status, 200);  // 15 free notes + 45 paid
  EXPECT_EQ(bars(host), 1060);
  EXPECT_EQ(notes(host), 255);
  EXPECT_EQ(cashable(host), 25);
  give(host, 45, viewerLive);  // the package's 45 paid bars, before the starting bars
  EXPECT_EQ(cashable(viewer), 4);
  EXPECT_EQ(notes(viewer), 45);
  bindWeChat(host, "wx-host");
  EXPECT_EQ(cashOut(host, 25).status, 200);
  bindWeChat(viewer, "wx-viewer");
  EXPECT_EQ(cashOut(viewer, 4).status, 200);
  EXPECT_EQ(notes(viewer), 5);
  expectLedgersEqualBalances();
}

// A database written before balances had free parts: what its users hold stays theirs, and
// all of it counts as paid.
TEST_F(WalletMoneyTest, BalancesHeldBeforeFreePartsKeepAsPaidOnlyWhatOrdersPaidFor) {
  constexpr int kBeforeFreeParts = 25;
  stop();
  const std::string path = options_.dataDir + "/kwl-server.sqlite";
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  {
    std::string error;
    auto db = kwlserver::Database::open(path, &error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(kwlserver::Schema::migrateTo(*db, kBeforeFreeParts, &error)) << error;
    // One user who bought a 30-yuan package (300 bars and 15 free) beside the starting bars,
    // and one who has only the starting bars.
    db->exec(R"sql(
INSERT INTO users (id, username, calling_code, line_number, n_bars, station_notes, created_ms)
  VALUES (1, '老用户', '86', '13900000066', 1315, 125, 0), (2, '老朋友', '86', '13900000067', 1000, 0, 0);
INSERT INTO balance_entries (user_id, delta, reason, created_ms)
  VALUES (1, 1000, 'welcome', 0), (1, 315, 'order 1 by alipay', 0), (2, 1000, 'welcome', 0);
INSERT INTO bar_purchases (user_id, bar_product_id, channel, cost, n_bars, n_free_bars, status, created_ms)
  VALUES (1, 2, 'alipay', 30, 300, 15, 'settled', 0);
INSERT INTO station_note_entries (user_id, delta, channel, created_ms) VALUES (1, 125, 'opening', 0);
)sql");
  }
  start();
  const SignedInUser old = signInByPhone("13900000066");
  const SignedInUser friendOfOld = signInByPhone("13900000067");
  ASSERT_EQ(old.id, 1);
  ASSERT_EQ(friendOfOld.id, 2);
  host = signInByPhone("13900000061");
  // What they hold shows as before; the notes they earned stay cashable.
  EXPECT_EQ(bars(old), 1315);
  EXPECT_EQ(notes(old), 125);
  EXPECT_EQ(cashable(old), 12);
  // Only the 300 bars the order paid for become cashable notes when given.
  const std::int64_t live = goLive(host);
  give(old, 1315, live);
  give(friendOfOld, 1000, live);
  EXPECT_EQ(notes(host), 2315);
  EXPECT_EQ(cashable(host), 30);
  expectLedgersEqualBalances();
}

}  // namespace
}  // namespace servertest
