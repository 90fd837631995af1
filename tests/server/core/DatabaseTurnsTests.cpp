// The database's writer lock in turns between clients: the next turn goes to the client
// (address, and user wherever it calls from) served longest ago; under one client's flood of
// writing calls from two addresses, another client's writing call is next each time; and the
// reads whose cost grew with all users (the experience rank, the new users' board, user
// search) answer on a snapshot while a writer waits on the database, the rank right from the
// kept counts as bars are spent and users come and go; a writing call refused before its
// first write (over its rate, naming nothing) is answered on a snapshot, without a writer's
// turn, while another connection holds the database's write lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/core/Database.h"
#include "server/core/DatabaseTurns.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

using kwlserver::Database;
using kwlserver::DatabaseTurns;

// Polls `condition` for up to 30 s.
template <typename F>
bool eventually(F condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(DatabaseTurns, TheNextTurnGoesToTheClientServedLongestAgoCountingAUserOnEveryAddress) {
  std::mutex lock;
  DatabaseTurns turns(lock);
  std::mutex orderMutex;
  std::vector<std::string> order;
  auto held = std::make_unique<DatabaseTurns::Turn>(turns, DatabaseTurns::Client{"10.0.0.1", 5});
  // Arriving in this order while user 5 (on 10.0.0.1) holds the turn.
  const std::vector<std::pair<std::string, DatabaseTurns::Client>> arrivals = {
      {"user 5 again", {"10.0.0.1", 5}},
      {"user 5 on another address", {"10.0.0.2", 5}},
      {"user 9", {"10.0.0.3", 9}},
      {"anonymous, user 5's first address", {"10.0.0.1", std::nullopt}},
      {"anonymous, same IPv6 /64 twice", {"2001:db8::1", std::nullopt}},
      {"anonymous, same IPv6 /64 twice", {"2001:db8::2", std::nullopt}},
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    threads.emplace_back([&, i] {
      DatabaseTurns::Turn turn(turns, arrivals[i].second);
      EXPECT_FALSE(lock.try_lock()) << "a turn holds the lock";
      std::lock_guard guard(orderMutex);
      order.push_back(arrivals[i].first);
    });
    ASSERT_TRUE(eventually([&] { return turns.waiting() == i + 1; }));
  }
  held.reset();
  for (auto& t : threads) t.join();
  // User 9 and the IPv6 network were never served; then user 5 (on its first address), last
  // served by the first turn; then the /64 (served after it), and user 5's other requests,
  // whose user or address was served since, in order of arrival.
  const std::vector<std::string> expected = {"user 9", "anonymous, same IPv6 /64 twice", "user 5 again",
                                             "anonymous, same IPv6 /64 twice", "user 5 on another address",
                                             "anonymous, user 5's first address"};
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(lock.try_lock()) << "the last turn gave the lock back";
  lock.unlock();
  EXPECT_EQ(DatabaseTurns::shareOf("::ffff:127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(DatabaseTurns::shareOf("2001:db8::1:2:3:4"), "2001:db8::/64");
}

class DatabaseTurnsServer : public ServerFixture {
 protected:
  void SetUp() override {
    start();
    attacker = signInByPhone("13900000901");
    victim = signInByPhone("13900000902");
  }
  Reply callFrom(const SignedInUser& user, const std::string& from, const std::string& operation, json body) {
    RequestOptions as;
    as.sessionKey = user.sessionKey;
    as.sourceAddress = from;
    return api().post(operation, std::move(body), as);
  }
  // "writer after N" of the log lines of `operation` answered to `user`; -1 where a line has none.
  std::vector<int> turnsWaited(const std::string& operation, std::int64_t user) {
    std::vector<int> waited;
    const std::regex line("(?:^|[^A-Za-z])" + operation + " -> 200 \\(user " + std::to_string(user) + "\\) [0-9]+ ms(?: writer after ([0-9]+))?");
    for (const auto& text : logLines()) {
      std::smatch m;
      if (!std::regex_search(text, m, line)) continue;
      waited.push_back(m[1].matched ? std::stoi(m[1].str()) : -1);
    }
    return waited;
  }
  SignedInUser attacker, victim;
};

TEST_F(DatabaseTurnsServer, AnotherClientsWritingCallIsNextWhileOneUserFloodsFromTwoAddresses) {
  std::atomic<bool> done{false};
  std::atomic<int> attackerCalls{0};
  std::vector<std::thread> flood;
  for (int i = 0; i < 16; ++i) {
    flood.emplace_back([&, i] {
      const std::string from = i % 2 ? "127.0.0.1" : "127.0.0.3";
      while (!done) {
        callFrom(attacker, from, i % 4 < 2 ? "followUser" : "unfollowUser", {{"user_id", victim.id}});
        ++attackerCalls;
      }
    });
  }
  ASSERT_TRUE(eventually([&] { return attackerCalls > 64; }));
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(callFrom(victim, "127.0.0.2", i % 2 ? "unfollowUser" : "followUser", {{"user_id", attacker.id}}).status,
              200);
  }
  done = true;
  for (auto& t : flood) t.join();
  std::vector<int> waited = turnsWaited("followUser", victim.id);
  for (int n : turnsWaited("unfollowUser", victim.id)) waited.push_back(n);
  ASSERT_EQ(waited.size(), 20u);
  for (int n : waited) {
    EXPECT_GE(n, 0) << "each writing call says how many turns went before it";
    EXPECT_LE(n, 1) << "the flooding user had at most the turn under way before the victim's";
  }
  EXPECT_FALSE(turnsWaited("followUser", attacker.id).empty());
}

TEST_F(DatabaseTurnsServer, CostlyReadsAnswerOnASnapshotWhileAWriterWaitsAndTheRankComesFromKeptCounts) {
  std::string error;
  auto db = Database::open(app().databasePath(), &error);
  ASSERT_TRUE(db) << error;
  // Eight more users; bars spent by each (one point of experience a bar), through the ledger.
  std::vector<SignedInUser> users = {attacker, victim};
  for (int i = 0; i < 8; ++i) users.push_back(signInByPhone("1390000091" + std::to_string(i)));
  const std::vector<std::int64_t> spent = {0, 50, 50, 120, 400, 900, 950, 2500, 10000, 10001};
  const auto spend = [&](std::int64_t user, std::int64_t bars) {
    db->run("INSERT INTO balance_entries (user_id, delta, reason, created_ms) VALUES (?, ?, 'test', ?)",
            {user, -bars, nowMs()});
  };
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (spent[i] > 60) spend(users[i].id, 60);  // in two parts, so that a level is left
    if (spent[i]) spend(users[i].id, spent[i] > 60 ? spent[i] - 60 : spent[i]);
  }
  db->run("INSERT INTO balance_entries (user_id, delta, reason, created_ms) VALUES (?, 500, 'a gain', ?)",
          {users[3].id, nowMs()});
  // Another user who leaves again is counted out.
  db->run("INSERT INTO users (username, created_ms) VALUES ('gone', ?)", {nowMs()});
  const std::int64_t gone = db->lastInsertId();
  spend(gone, 300);
  db->run("DELETE FROM balance_entries WHERE user_id = ?", {gone});
  db->run("DELETE FROM users WHERE id = ?", {gone});
  const double others = static_cast<double>(users.size() - 1);
  for (std::size_t i = 0; i < users.size(); ++i) {
    SCOPED_TRACE("user " + std::to_string(i));
    const Reply reply = call(users[i], "getMyExperiencePoints");
    ASSERT_EQ(reply.status, 200) << reply.text;
    std::size_t lower = 0;
    for (auto s : spent) lower += s < spent[i];
    EXPECT_EQ(reply.data()["exp"], spent[i]);
    EXPECT_DOUBLE_EQ(reply.data()["percentage_of_lower_users"].get<double>(), static_cast<double>(lower) / others);
  }

  // Another connection holds the database's write lock: a writing call waits on it (holding
  // the writers' turn), and the reads answer meanwhile.
  db->exec("BEGIN IMMEDIATE");
  auto writer = std::async(std::launch::async, [&] {
    return callFrom(attacker, "127.0.0.3", "followUser", {{"user_id", victim.id}}).status;
  });
  for (const auto& [operation, body] : std::vector<std::pair<std::string, json>>{
           {"getMyExperiencePoints", json::object()}, {"getMostLovedNewUsers", json::object()},
           {"searchUsers", {{"q", "1"}}}, {"searchUsers", {{"q", "user"}}}}) {
    SCOPED_TRACE(operation);
    const Reply reply = callFrom(victim, "127.0.0.2", operation, body);
    EXPECT_EQ(reply.status, 200) << reply.text;
    EXPECT_EQ(writer.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "answered only once the writer had given up";
  }
  db->exec("COMMIT");
  EXPECT_EQ(writer.get(), 200);
}

TEST_F(DatabaseTurnsServer, RefusedWritingCallsAnswerOnASnapshotAndTakeNoWritersTurnNorRate) {
  std::string error;
  auto db = Database::open(app().databasePath(), &error);
  ASSERT_TRUE(db) << error;
  // The attacker has used up its hour of follows.
  db->run("INSERT INTO rate_counters (scope, subject, window_start_ms, used) VALUES ('op:followUser', ?, ?, 600)",
          {std::to_string(attacker.id), nowMs()});
  const auto rateRows = [&] { return db->queryInteger("SELECT COUNT(*) FROM rate_counters"); };
  const std::int64_t rowsBefore = rateRows();
  // Another connection holds the database's write lock: a call that came to the writer would
  // wait out the busy timeout and fail; each of these is refused before its first write.
  db->exec("BEGIN IMMEDIATE");
  struct Case {
    std::string operation;
    json body;
    int status;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"followUser", {{"user_id", victim.id}}, 429, "rate_limited"},
      {"commentOnBroadcast", {{"broadcast_id", 987654321}, {"body", "hi"}}, 400, "not_found"},
      {"commentOnPhoto", {{"photo_id", 987654321}, {"body", "hi"}}, 400, "not_found"},
      {"flagBroadcast", {{"broadcast_id", 987654321}}, 400, "not_found"},
      {"cashoutRevenue", {{"amount", 1}}, 400, "bad_parameter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    const Reply reply = callFrom(attacker, "127.0.0.1", c.operation, c.body);
    EXPECT_EQ(reply.status, c.status) << reply.text;
    EXPECT_EQ(reply.errorCode(), c.code);
  }
  const Reply unknown = callFrom(victim, "127.0.0.2", "followUser", {{"user_id", 987654321}});
  EXPECT_EQ(unknown.errorCode(), "not_found") << unknown.text;
  db->exec("COMMIT");
  for (const auto& text : logLines()) {
    if (text.find("(user " + std::to_string(attacker.id) + ")") == std::string::npos) continue;
    for (const auto& c : cases) {
      if (text.find(c.operation + " -> ") != std::string::npos) {
        EXPECT_EQ(text.find("writer after"), std::string::npos) << "a refused call took a writer's turn: " << text;
      }
    }
  }
  EXPECT_EQ(rateRows(), rowsBefore) << "a refused call took nothing of a rate";
  // A call that succeeds still runs as a writer and takes its rate.
  EXPECT_EQ(callFrom(victim, "127.0.0.2", "followUser", {{"user_id", attacker.id}}).status, 200);
  EXPECT_EQ(turnsWaited("followUser", victim.id), std::vector<int>{0});
  EXPECT_EQ(db->queryInteger("SELECT used FROM rate_counters WHERE scope = 'op:followUser' AND subject = ?",
                             {std::to_string(victim.id)}),
            1);
  // What a call that succeeds logged on the snapshot before it ran again is written once.
  const Reply created = call(victim, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
  ASSERT_EQ(created.status, 200) << created.text;
  const std::int64_t broadcast = created.data()["broadcast"]["id"].get<std::int64_t>();
  EXPECT_EQ(callFrom(attacker, "127.0.0.1", "flagBroadcast", {{"broadcast_id", broadcast}}).status, 200);
  const std::string flagged = "user " + std::to_string(attacker.id) + " flagged broadcast " + std::to_string(broadcast);
  const auto lines = logLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(flagged) != std::string::npos; }),
            1);
}

}  // namespace
}  // namespace servertest
