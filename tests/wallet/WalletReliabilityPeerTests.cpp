// kwl-server killed with SIGKILL at random points while two clients buy gold bars through
// the store, send gifts and exchange station notes in a loop, and started again each time.
// The clients behave like the app: a payment the store has not answered is charged again
// under the same transaction, a receipt is kept until a validation is answered. Afterwards
// every balance equals the sum of its ledger, no store transaction is credited twice or
// credited without its order, and every transaction the store charged is credited (the
// clients' pending receipts are validated at the end). The run lasts
// KWL_RELIABILITY_SECONDS (60 by default).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "server/core/Database.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/StoreRoad.h"
#include "tests/support/KwlServerProcess.h"

namespace {

using servertest::json;

std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The server's current address, replaced at every restart.
class Origin {
 public:
  void set(std::string o) {
    std::lock_guard lock(mutex_);
    origin_ = std::move(o);
  }
  std::string get() const {
    std::lock_guard lock(mutex_);
    return origin_;
  }

 private:
  mutable std::mutex mutex_;
  std::string origin_;
};

struct Payment {
  std::string transaction;
  std::int64_t package = 0;
  std::int64_t order = 0;
  std::string receipt;  // empty until the store answered
};

class Client {
 public:
  Client(Origin& origin, servertest::SignedInUser user, std::int64_t otherBroadcast, int seed)
      : origin_(origin), user_(std::move(user)), otherBroadcast_(otherBroadcast), random_(seed) {}

  servertest::Reply call(const std::string& op, json body) {
    servertest::ApiClient api(origin_.get(), wallMs);
    servertest::RequestOptions options;
    options.sessionKey = user_.sessionKey;
    return api.post(op, std::move(body), options);
  }

  // One round: buy, send a gift, exchange; then settle what waits.
  void round() {
    const std::int64_t package = 1 + std::int64_t(random_() % 2);
    const servertest::Reply order = call("purchaseBars", {{"bar_product_id", package}, {"channel", "iap"}});
    if (order.status == 200) {
      Payment p;
      p.order = order.data()["transaction_record"]["id"].get<std::int64_t>();
      p.package = package;
      p.transaction = "T-" + std::to_string(user_.id) + "-" + std::to_string(p.order);
      pending.push_back(p);
    }
    json gift = {{"broadcast_id", otherBroadcast_},
                 {"request_id", "g-" + std::to_string(user_.id) + "-" + std::to_string(++gifts_)},
                 {"sponsor_products", json::array({{{"sponsor_product_id", 3}, {"n_sponsor_products", 1}}})}};
    for (int attempt = 0; attempt < 3; ++attempt) {  // the same request again: charged once
      if (call("bulkSponsorBroadcast", gift).status != 0) break;
    }
    call("createStationNoteToBar", {{"bar_product_id", 1}});
    settle();
  }

  // Charges what the store has not answered and validates what it has.
  void settle() {
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->receipt.empty()) {
        const auto charge =
            servertest::chargeAtStore(origin_.get(), it->transaction, servertest::productIdOf(it->package), std::to_string(it->order));
        if (charge.status == 200) it->receipt = charge.receiptBase64;
      }
      if (!it->receipt.empty()) {
        const servertest::Reply valid = call("iapValidate", {{"receipt-data", it->receipt}, {"id", it->order}});
        if (valid.status == 200 || valid.status == 400) {
          if (valid.status == 200 && valid.body["meta"]["success"] == true) ++credited;
          if (valid.status == 400) ++refused;
          it = pending.erase(it);
          continue;
        }
      }
      ++it;
    }
  }

  std::vector<Payment> pending;
  int credited = 0, refused = 0;

 private:
  Origin& origin_;
  servertest::SignedInUser user_;
  std::int64_t otherBroadcast_;
  std::mt19937 random_;
  int gifts_ = 0;
};

class WalletReliabilityTest : public ::testing::Test {
 protected:
  std::unique_ptr<kwltest::KwlServerProcess> startServer() {
    auto server = std::make_unique<kwltest::KwlServerProcess>(KWL_SERVER_BINARY, folder.path(),
                                                              std::vector<std::string>{"--config", config});
    EXPECT_TRUE(server->waitUntilListening()) << server->stderrText();
    origin.set(server->origin());
    return server;
  }
  servertest::TempFolder folder;
  std::string config;
  Origin origin;
};

TEST_F(WalletReliabilityTest, KilledAtRandomTheServerCreditsEachPaymentOnceAndKeepsEveryLedger) {
  config = folder.path() + "/config.json";
  {
    std::ofstream out(config);
    out << R"({"sms_code": "246810", "initial_bars": 5000})";
  }
  auto server = startServer();
  servertest::ApiClient api(origin.get(), wallMs);
  const auto a = servertest::signInWithFixedCode(api, "13900000081", "246810");
  const auto b = servertest::signInWithFixedCode(api, "13900000082", "246810");
  auto live = [&](const servertest::SignedInUser& who) {
    servertest::RequestOptions options;
    options.sessionKey = who.sessionKey;
    const auto created = api.post("createBroadcast", {{"last_broadcast_cdn_name", nullptr}}, options);
    const std::int64_t id = created.data()["broadcast"]["id"].get<std::int64_t>();
    EXPECT_EQ(api.post("startBroadcast", {{"broadcast_id", id}}, options).status, 200);
    return id;
  };
  const std::int64_t liveA = live(a), liveB = live(b);
  Client clientA(origin, a, liveB, 1), clientB(origin, b, liveA, 2);

  const char* seconds = std::getenv("KWL_RELIABILITY_SECONDS");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 60);
  std::atomic<bool> running{true};
  std::thread ta([&] {
    while (running) clientA.round();
  });
  std::thread tb([&] {
    while (running) clientB.round();
  });
  std::mt19937 random(7);
  int kills = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // The kill points: a random moment of the clients' work.
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 2200));
    server.reset();  // SIGKILL
    ++kills;
    server = startServer();
    if (HasFatalFailure()) break;
  }
  running = false;
  ta.join();
  tb.join();
  for (int i = 0; i < 20 && !(clientA.pending.empty() && clientB.pending.empty()); ++i) {
    clientA.settle();
    clientB.settle();
  }
  EXPECT_TRUE(clientA.pending.empty() && clientB.pending.empty()) << "receipts left unvalidated";
  server.reset();

  std::string error;
  auto db = kwlserver::Database::open(folder.path() + "/data/kwl-server.sqlite", &error);
  ASSERT_TRUE(db) << error;
  for (const auto& user : db->query("SELECT id, n_bars, station_notes FROM users")) {
    SCOPED_TRACE("user " + std::to_string(user.integer(0)));
    EXPECT_EQ(user.integer(1), db->queryInteger("SELECT COALESCE(SUM(delta), 0) FROM balance_entries WHERE user_id = ?",
                                                {user.integer(0)}));
    EXPECT_EQ(user.integer(2), db->queryInteger(
                                   "SELECT COALESCE(SUM(delta), 0) FROM station_note_entries WHERE user_id = ?",
                                   {user.integer(0)}));
  }
  // Each settled order is credited by one ledger entry, each transaction settles one order,
  // and every charged transaction is credited.
  EXPECT_EQ(db->queryInteger("SELECT COUNT(*) FROM bar_purchases p WHERE p.status = 'settled' AND (SELECT COUNT(*) "
                             "FROM balance_entries e WHERE e.reason = 'order ' || p.id || ' by ' || p.channel) != 1"),
            0);
  EXPECT_EQ(db->queryInteger("SELECT COUNT(*) FROM balance_entries e WHERE e.reason LIKE 'order %' AND NOT EXISTS "
                             "(SELECT 1 FROM bar_purchases p WHERE e.reason = 'order ' || p.id || ' by ' || p.channel "
                             "AND p.status = 'settled')"),
            0);
  EXPECT_EQ(db->queryInteger("SELECT COUNT(*) FROM store_transactions t WHERE NOT EXISTS (SELECT 1 FROM bar_purchases "
                             "p WHERE p.store_transaction_id = t.transaction_id AND p.status = 'settled')"),
            0);
  const std::int64_t settled = db->queryInteger("SELECT COUNT(*) FROM bar_purchases WHERE channel = 'iap' AND status = 'settled'");
  EXPECT_EQ(settled, clientA.credited + clientB.credited);
  EXPECT_GT(kills, 3);
  EXPECT_GT(settled, 0);
  RecordProperty("kills", kills);
  RecordProperty("iap_settled", static_cast<int>(settled));
  std::printf("reliability: %d kills, %lld store payments credited, %d receipts refused, %lld gifts\n", kills,
              static_cast<long long>(settled), clientA.refused + clientB.refused,
              static_cast<long long>(db->queryInteger("SELECT COUNT(*) FROM gifts")));
}

}  // namespace
