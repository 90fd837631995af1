// The money invariant of kwl-server: whatever three accounts do with the money operations, in
// any order (purchases paid, failed, left waiting or paid after a failure mark, through the
// store and the payment aggregator; packages bought with station notes; gifts in rooms and in
// chats; paid comments; likes and their exchange; cash-outs), the yuan cashed out so far
// plus the yuan the accounts could cash out now never exceed the yuan of the payments the
// server settled. A random walk with a seed (KWL_MONEY_SEED to replay one), checked after
// every step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "tests/server/ServerTestSupport.h"
#include "tests/server/StoreRoad.h"

namespace servertest {
namespace {

constexpr int kMoneySteps = 300;
// Yuan of packages 1 to 4 (getBarProducts answers the same; checked in SetUp).
constexpr std::int64_t kPackageYuan[] = {0, 6, 30, 98, 298};

struct MoneyAccount {
  SignedInUser user;
  std::int64_t broadcast = 0;
};

struct MoneyOrder {
  std::size_t owner = 0;
  std::int64_t id = 0;
  std::int64_t package = 0;
  std::string channel;
  std::string chargeId;  // aggregator orders
  bool settled = false;
};

class MoneyInvariantTest : public ServerFixture {
 protected:
  void SetUp() override {
    config().initialBars = 1000;
    start();
    for (int i = 0; i < 3; ++i) {
      MoneyAccount a;
      a.user = signInByPhone("1390000009" + std::to_string(i));
      const Reply created = call(a.user, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
      ASSERT_EQ(created.status, 200) << created.text;
      a.broadcast = created.data()["broadcast"]["id"].get<std::int64_t>();
      ASSERT_EQ(call(a.user, "startBroadcast", {{"broadcast_id", a.broadcast}}).status, 200);
      accounts.push_back(a);
    }
    // Each account binds a WeChat account of its own, so that each can cash out.
    for (std::size_t i = 0; i < accounts.size(); ++i) {
      const std::string uid = "wx-money-" + std::to_string(i), token = "wx-token-" + std::to_string(i);
      config().socialAccounts["wechat"] = {uid, token, "账号" + std::to_string(i)};
      stop();
      start();
      ASSERT_EQ(call(accounts[i].user, "bindOauth", {{"site", "wechat"}, {"site_user_uid", uid}, {"access_token", token}})
                    .status,
                200);
    }
    const json products = call(accounts[0].user, "getBarProducts").data()["bar_products"];
    ASSERT_EQ(products.size(), 4u);
    for (const auto& p : products) EXPECT_EQ(p["price"], kPackageYuan[p["id"].get<std::int64_t>()]);
  }

  std::int64_t cashable(const MoneyAccount& a) {
    const Reply read = call(a.user, "readCashout");
    EXPECT_EQ(read.status, 200) << read.text;
    return read.data()["cashout_amount"].get<std::int64_t>();
  }
  std::int64_t bars(const MoneyAccount& a) { return call(a.user, "readMe").data()["me"]["n_bars"].get<std::int64_t>(); }

  // A payment arrives for the order; the order counts as paid when the server says it settled.
  void pay(MoneyOrder& o) {
    bool settled = false;
    if (o.channel == "iap") {
      const StoreCharge charge = chargeAtStore(app().origin(), "T-" + std::to_string(o.id), productIdOf(o.package),
                                               std::to_string(o.id));
      ASSERT_EQ(charge.status, 200);
      const Reply valid = call(accounts[o.owner].user, "iapValidate", {{"receipt-data", charge.receiptBase64}, {"id", o.id}});
      ASSERT_EQ(valid.status, 200) << valid.text;
      settled = valid.body["meta"]["success"] == true;
    } else {
      const auto [status, body] = notifyAsAggregator(app().origin(), {{"charge_id", o.chargeId}, {"result", "success"}});
      ASSERT_EQ(status, 200);
      settled = body["status"] == "settled";
    }
    ASSERT_TRUE(settled) << "order " << o.id;
    if (!o.settled) settledYuan += kPackageYuan[o.package];
    o.settled = true;
  }

  // One random money operation; answers what it did.
  std::string step() {
    const std::size_t me = pick(3), other = (me + 1 + pick(2)) % 3;
    MoneyAccount& a = accounts[me];
    MoneyAccount& b = accounts[other];
    const std::string who = std::to_string(me) + " ";
    switch (pick(11)) {
      case 0:
      case 1: {  // an order through the store or the aggregator, left waiting
        MoneyOrder o;
        o.owner = me;
        o.package = 1 + std::int64_t(pick(4));
        o.channel = pick(2) == 0 ? "iap" : (pick(2) == 0 ? "alipay" : "wechat");
        const Reply ordered = call(a.user, "purchaseBars", {{"bar_product_id", o.package}, {"channel", o.channel}});
        EXPECT_EQ(ordered.status, 200) << ordered.text;
        o.id = ordered.data()["transaction_record"]["id"].get<std::int64_t>();
        if (o.channel != "iap") o.chargeId = ordered.data()["pingpp_charge"]["id"].get<std::string>();
        orders.push_back(o);
        return who + "orders package " + std::to_string(o.package) + " by " + o.channel;
      }
      case 2: {  // a payment for any order (again for a settled one)
        if (orders.empty()) return "no order to pay";
        MoneyOrder& o = orders[pick(orders.size())];
        pay(o);
        return std::to_string(o.owner) + " pays order " + std::to_string(o.id);
      }
      case 3: {  // a failure: the app's mark or the aggregator's notice
        if (orders.empty()) return "no order to fail";
        MoneyOrder& o = orders[pick(orders.size())];
        if (o.channel != "iap" && pick(2) == 0) {
          EXPECT_EQ(notifyAsAggregator(app().origin(), {{"charge_id", o.chargeId}, {"result", "fail"}}).first, 200);
        } else {
          EXPECT_EQ(call(accounts[o.owner].user, "purchaseFailed", {{"order_id", o.id}}).status, 200);
        }
        return std::to_string(o.owner) + " fails order " + std::to_string(o.id);
      }
      case 4: {  // a package bought with station notes
        const std::int64_t package = 1 + std::int64_t(pick(4));
        const Reply r = call(a.user, "createStationNoteToBar", {{"bar_product_id", package}});
        EXPECT_TRUE(r.status == 200 || r.errorCode() == "not_enough_station_notes") << r.text;
        return who + "buys package " + std::to_string(package) + " with notes: " + std::to_string(r.status);
      }
      case 5:
      case 6: {  // a gift in a room or a chat: often everything the sender holds
        const std::int64_t held = bars(a);
        const std::int64_t amount = pick(2) == 0 ? held : std::int64_t(pick(std::size_t(held) + 1));
        if (amount == 0) return who + "has no bars to give";
        const bool room = pick(2) == 0;
        // Yachts (1,000 bars), roses (10) and hearts (1) make up the amount.
        const std::int64_t yachts = std::min<std::int64_t>(amount / 1000, 99);
        const std::int64_t roses = std::min<std::int64_t>((amount - yachts * 1000) / 10, 999);
        const std::int64_t hearts = std::min<std::int64_t>(amount - yachts * 1000 - roses * 10, 999);
        std::vector<std::pair<std::int64_t, std::int64_t>> parts;
        for (auto [product, count] : {std::pair{5, yachts}, std::pair{3, roses}, std::pair{1, hearts}}) {
          if (count > 0) parts.emplace_back(product, count);
        }
        for (const auto& [product, count] : parts) {
          const Reply sent = room ? call(a.user, "bulkSponsorBroadcast",
                                         {{"broadcast_id", b.broadcast},
                                          {"sponsor_products", json::array({{{"sponsor_product_id", product},
                                                                             {"n_sponsor_products", count}}})}})
                                  : call(a.user, "sponsorConversation",
                                         {{"target_type", "one_to_one"}, {"target_id", b.user.id},
                                          {"sponsor_product_id", product}, {"n_sponsor_products", count}});
          EXPECT_EQ(sent.status, 200) << sent.text;
        }
        return who + "gives " + std::to_string(amount) + " bars to " + std::to_string(other) +
               (room ? " in a room" : " in a chat");
      }
      case 7: {  // likes, and sometimes a minute passes (a refusal by the like rules is a step too)
        const std::int64_t likes = 1 + std::int64_t(pick(200));
        const Reply r = call(a.user, "likeBroadcast", {{"broadcast_id", b.broadcast}, {"n_likes", likes}});
        EXPECT_TRUE(r.status == 200 || r.status == 400 || r.status == 429) << r.text;
        if (pick(3) == 0) advanceMs(61 * 1000);
        return who + "likes " + std::to_string(other) + " " + std::to_string(likes) + " times";
      }
      case 8: {  // likes exchanged for notes
        const std::int64_t exchangeable =
            call(a.user, "getMyReceivedLikes").data()["n_likes_exchangeable"].get<std::int64_t>();
        if (exchangeable < 10) return who + "has too few likes to exchange";
        const Reply r = call(a.user, "exchangeLikes", {{"n_likes", exchangeable}});
        EXPECT_TRUE(r.status == 200 || r.errorCode() == "rate_limited") << r.text;
        return who + "exchanges " + std::to_string(exchangeable) + " likes";
      }
      case 9: {  // a paid comment
        const Reply r =
            call(a.user, "commentOnBroadcast", {{"broadcast_id", b.broadcast}, {"body", "弹幕"}, {"type", "charge"}});
        EXPECT_TRUE(r.status == 200 || r.errorCode() == "insufficient_bars" || r.errorCode() == "rate_limited") << r.text;
        return who + "sends a paid comment";
      }
      default: {  // a cash-out of all or part of what may be cashed out, or one yuan more
        const std::int64_t limit = cashable(a);
        const std::int64_t part = limit > 0 ? 1 + std::int64_t(pick(std::size_t(limit))) : 0;
        const std::int64_t amount = pick(4) == 0 ? limit + 1 : part;
        if (amount == 0) return who + "has nothing to cash out";
        const Reply r = call(a.user, "cashoutRevenue", {{"amount", amount}, {"wechat_app_id", "wx-app"}});
        if (r.status == 200) cashedYuan += amount;
        EXPECT_TRUE(r.status == 200 || r.errorCode() == "over_limit" || r.errorCode() == "rate_limited") << r.text;
        return who + "cashes out " + std::to_string(amount) + " yuan: " + std::to_string(r.status);
      }
    }
  }

  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }

  std::vector<MoneyAccount> accounts;
  std::vector<MoneyOrder> orders;
  std::int64_t settledYuan = 0, cashedYuan = 0;
  std::mt19937_64 random;
};

TEST_F(MoneyInvariantTest, NoSequenceOfOperationsCashesOutMoreThanWasPaid) {
  const char* fixed = std::getenv("KWL_MONEY_SEED");
  const std::uint64_t seed = fixed ? std::strtoull(fixed, nullptr, 10) : std::random_device{}();
  random.seed(seed);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (KWL_MONEY_SEED replays it)");
  std::deque<std::string> recent;  // the last steps, told on a failure
  for (int i = 0; i < kMoneySteps; ++i) {
    recent.push_back(std::to_string(i) + ": " + step());
    if (recent.size() > 12) recent.pop_front();
    if (HasFatalFailure()) break;
    std::int64_t now = 0;
    for (const auto& a : accounts) now += cashable(a);
    if (cashedYuan + now > settledYuan) {
      std::string told;
      for (const auto& line : recent) told += "\n  " + line;
      FAIL() << "cashed out " << cashedYuan << " yuan and " << now << " more may be cashed out, but only "
             << settledYuan << " yuan were paid; the last steps:" << told;
    }
  }
  // Every settled payment counted, and whatever is left may be cashed out to the last yuan
  // (once the hour whose cash-outs the rate counted has passed).
  advanceMs(3'600'000);
  for (auto& a : accounts) {
    const std::int64_t left = cashable(a);
    if (left == 0) continue;
    ASSERT_EQ(call(a.user, "cashoutRevenue", {{"amount", left}, {"wechat_app_id", "wx-app"}}).status, 200);
    cashedYuan += left;
  }
  EXPECT_LE(cashedYuan, settledYuan);
  RecordProperty("settled_yuan", std::to_string(settledYuan));
  RecordProperty("cashed_yuan", std::to_string(cashedYuan));
}

}  // namespace
}  // namespace servertest
