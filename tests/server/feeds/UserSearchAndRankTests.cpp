// User search and the rank and sponsor boards on the local back end: search by a part of
// the name or the station number, whatever the case or the width of the letters, Chinese
// included, with '%', '_' and quotes taken literally; the boards ordered by the likes and
// gifts of their periods, each listed user carrying the amount of that period.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "server/core/Database.h"
#include "server/core/Schema.h"
#include "server/core/UserSearchIndex.h"
#include "server/feeds/RankOperations.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

class UserSearchTest : public ServerFixture {
 protected:
  void SetUp() override {
    start();
    me = signInByPhone("13900000301");
    alice = named("13900000302", "Alice Wang");
    bob = named("13900000303", "ＢＯＢ Ｌｉ");
    ming = named("13900000304", "张小明");
    percent = named("13900000305", "50%_off \"deal\"");
    ASSERT_EQ(call(ming, "updateMe", {{"slug", "tv8888"}}).status, 200);
  }
  SignedInUser named(const std::string& phone, const std::string& name) {
    auto user = signInByPhone(phone);
    EXPECT_EQ(call(user, "updateMe", {{"username", name}}).status, 200);
    return user;
  }
  std::set<std::int64_t> found(const std::string& q) {
    const Reply reply = call(me, "searchUsers", {{"q", q}});
    EXPECT_EQ(reply.status, 200) << reply.text;
    std::set<std::int64_t> ids;
    for (const auto& user : reply.data()["users"]) ids.insert(user["id"].get<std::int64_t>());
    return ids;
  }
  SignedInUser me, alice, bob, ming, percent;
};

TEST_F(UserSearchTest, FindsByAnyPartOfTheNameOrStationNumberWhateverCaseAndWidth) {
  struct Row {
    const char* q;
    std::vector<SignedInUser*> expected;
  };
  const Row rows[] = {
      {"alice", {&alice}},
      {"ALICE", {&alice}},
      {"ａｌｉｃｅ", {&alice}},   // full-width letters
      {"ＡＬＩ", {&alice}},       // full-width capitals
      {"lic", {&alice}},
      {"bob", {&bob}},            // the stored name is full width
      {"b li", {&bob}},
      {"  wang  ", {&alice}},     // surrounding spaces do not count
      {"小明", {&ming}},          // two characters: the short path
      {"张小明", {&ming}},        // three: the trigram index
      {"tv88", {&ming}},          // the station number
      {"TV88", {&ming}},
      {"8888", {&ming}},
      {"%", {&percent}},          // LIKE wildcards are plain characters
      {"_", {&percent}},
      {"%_o", {&percent}},
      {"\"deal\"", {&percent}},   // quotes too
      {"a%", {}},
      {"'; DROP TABLE users; --", {}},
      {"nobody", {}},
      {"   ", {}},
      {"\u3000ｗａｎｇ", {&alice}},          // an ideographic space typed before or after
      {"ｗａｎｇ\u3000", {&alice}},
      {"\u3000小明\u3000\u00a0", {&ming}},
      {"\u3000\u3000", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.q);
    std::set<std::int64_t> expected;
    for (auto* user : row.expected) expected.insert(user->id);
    EXPECT_EQ(found(row.q), expected);
  }
  EXPECT_EQ(call(me, "readMe").status, 200) << "the users table is still there";
}

// Queries no name can match are answered with an empty page, never an error: one longer
// than any name or station number, and one holding a NUL, which the full-text parser
// cannot take.
TEST_F(UserSearchTest, AnOverlongQueryOrOneWithANulFindsNobodyWithoutAnError) {
  std::string chinese;
  for (int i = 0; i < 67; ++i) chinese += "长";
  const std::string rows[] = {std::string(201, 'x'), chinese, std::string("a\0bcd", 5), std::string("张小\0明", 10),
                              std::string("\0", 1)};
  for (const auto& q : rows) {
    SCOPED_TRACE(testing::PrintToString(q));
    const Reply reply = call(me, "searchUsers", {{"q", q}});
    ASSERT_EQ(reply.status, 200) << reply.text;
    EXPECT_TRUE(reply.data()["users"].empty());
    EXPECT_TRUE(reply.body["meta"]["next_url"].is_null());
  }
  EXPECT_EQ(found(std::string(200, 'x')), std::set<std::int64_t>{}) << "200 bytes are still searched";
  EXPECT_EQ(found("Alice Wang"), std::set<std::int64_t>{alice.id});
}

TEST_F(UserSearchTest, ARenameMovesTheUserInTheIndexAndPagesHoldTwenty) {
  // A name changes once in half a year; the sessions of then have ended.
  advanceMs(182LL * 24 * 3600 * 1000);
  alice = signInByPhone("13900000302");
  me = signInByPhone("13900000301");
  ASSERT_EQ(call(alice, "updateMe", {{"username", "Carol"}}).status, 200);
  EXPECT_TRUE(found("alice").empty());
  EXPECT_EQ(found("carol"), std::set<std::int64_t>{alice.id});

  for (int i = 0; i < 21; ++i) named("139000004" + std::to_string(10 + i), "fan" + std::to_string(i));
  const Reply page1 = call(me, "searchUsers", {{"q", "FAN"}});
  EXPECT_EQ(page1.data()["users"].size(), 20u);
  EXPECT_EQ(page1.body["meta"].value("next_url", "").rfind("/api/v4/searchUsers?page=2&after=", 0), 0u);
  EXPECT_EQ(page1.data()["users"][0]["username"], "fan20") << "newest first";
}

TEST(UserSearchFold, FoldsCaseAndWidthAndKeepsChineseAndBadBytes) {
  const std::pair<std::string, std::string> rows[] = {
      {"AbC", "abc"},         {"ＡＢＣ１２３", "abc123"}, {"张三", "张三"},
      {"ÉCOLE", "école"},     {"ΑΒΓ", "αβγ"},             {"ПРИВЕТ", "привет"},
      {"a\u3000b", "a b"},    {std::string("x\xff" "y"), std::string("x\xff" "y")},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(kwlserver::UserSearchIndex::fold(in), out) << in;
}

class RankBoardTest : public ServerFixture {
 protected:
  void SetUp() override {
    start();
    host = signInByPhone("13900000501");
    fan = signInByPhone("13900000502");
    other = signInByPhone("13900000503");
  }
  std::int64_t goLive(const SignedInUser& user) {
    const Reply created = call(user, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    const auto id = created.data()["broadcast"]["id"].get<std::int64_t>();
    EXPECT_EQ(call(user, "startBroadcast", {{"broadcast_id", id}}).status, 200);
    return id;
  }
  void gift(const SignedInUser& from, std::int64_t broadcast, std::int64_t count) {
    const Reply sent = call(from, "bulkSponsorBroadcast",
                            {{"broadcast_id", broadcast},
                             {"sponsor_products", {{{"sponsor_product_id", 1}, {"n_sponsor_products", count}}}}});
    ASSERT_EQ(sent.status, 200) << sent.text;
  }
  // (id, field) of each listed user.
  std::vector<std::pair<std::int64_t, json>> board(const std::string& op, json body, const char* key,
                                                   const char* field) {
    const Reply reply = call(fan, op, std::move(body));
    EXPECT_EQ(reply.status, 200) << reply.text;
    std::vector<std::pair<std::int64_t, json>> out;
    for (const auto& user : reply.data()[key]) out.emplace_back(user["id"].get<std::int64_t>(), user[field]);
    return out;
  }
  SignedInUser host, fan, other;
};

TEST_F(RankBoardTest, BoardsCountTheGiftsAndLikesOfTheirPeriods) {
  const std::int64_t live = goLive(host);
  gift(fan, live, 5);
  gift(other, live, 2);
  using Rows = std::vector<std::pair<std::int64_t, json>>;
  EXPECT_EQ(board("getSponsors", {{"user_id", host.id}, {"duration", "week"}}, "sponsors", "n_sponsoring_bars"),
            (Rows{{fan.id, 5}, {other.id, 2}}));
  EXPECT_TRUE(board("getMostSponsoringUsers", json::object(), "users", "n_sponsoring_bars").empty())
      << "today's gifts count from tomorrow on";

  // Eight days on: the week board is empty, the total one and yesterday's boards are not.
  advanceMs(8LL * 24 * 3600 * 1000);
  const std::int64_t again = goLive(host);
  gift(fan, again, 1);
  EXPECT_EQ(board("getSponsors", {{"user_id", host.id}, {"duration", "week"}}, "sponsors", "n_sponsoring_bars"),
            (Rows{{fan.id, 1}}));
  EXPECT_EQ(board("getSponsors", {{"user_id", host.id}, {"duration", "total"}}, "sponsors", "n_sponsoring_bars"),
            (Rows{{fan.id, 6}, {other.id, 2}}));
  advanceMs(24LL * 3600 * 1000);
  EXPECT_EQ(board("getMostSponsoringUsers", json::object(), "users", "n_sponsoring_bars"), (Rows{{fan.id, 1}}));
  EXPECT_EQ(board("getMostSponsoredUsers", json::object(), "users", "station_notes_generated"), (Rows{{host.id, 1}}));

  const std::int64_t hearts = goLive(other);
  ASSERT_EQ(call(fan, "likeBroadcast", {{"broadcast_id", hearts}, {"n_likes", 3}}).status, 200);
  const auto loved = board("getMostLovedUsers", json::object(), "users", "n_like_received");
  ASSERT_FALSE(loved.empty());
  EXPECT_EQ(loved[0], (std::pair<std::int64_t, json>{other.id, 3}));
  const auto hour = board("getMostLovedUsers", {{"duration", "hour"}}, "users", "id");
  ASSERT_EQ(hour.size(), 1u);
  EXPECT_EQ(hour[0].first, other.id);
  EXPECT_EQ(call(fan, "getMostLovedUsers", {{"duration", "decade"}}).status, 400);
}

// A like request may carry up to 100 likes but sends at most 30 hearts; the period boards
// must count the likes, not the hearts.
TEST_F(RankBoardTest, PeriodBoardsCountEveryLikeOfARequestNotItsHearts) {
  const std::int64_t many = goLive(host);
  const std::int64_t single = goLive(other);
  ASSERT_EQ(call(fan, "likeBroadcast", {{"broadcast_id", many}, {"n_likes", 100}}).status, 200);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(call(fan, "likeBroadcast", {{"broadcast_id", single}, {"n_likes", 1}}).status, 200);
  for (const char* duration : {"", "hour", "day", "week", "month", "year"}) {
    SCOPED_TRACE(duration);
    const json body = *duration ? json{{"duration", duration}} : json::object();
    const auto rows = board("getMostLovedUsers", body, "users", "id");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, host.id) << "100 likes in one request";
    EXPECT_EQ(rows[1].first, other.id) << "40 likes one by one";
  }
}

// The boards against every like and gift row summed afresh: likes and gifts written before
// the kept totals existed, likes written straight into the database at any time (out of
// order, at an hour's edges, a broadcaster's own), and likes sent now. Every period board
// lists the users in the order of the likes of its period, and each user's sponsors of all
// time come with the bars each gave.
TEST_F(RankBoardTest, BoardsMatchEveryLikeAndGiftOfTheirPeriodSummedAfresh) {
  constexpr int kBeforeKeptTotals = 26;
  constexpr std::int64_t kHour = 3600LL * 1000;
  constexpr std::int64_t kDay = 24 * kHour;
  stop();
  const std::string path = options_.dataDir + "/kwl-server.sqlite";
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  const std::int64_t now = nowMs();
  // (broadcast owner, liker, age of the like, likes): ten users, each owning broadcast 100 + id.
  std::vector<std::array<std::int64_t, 4>> likes;
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  const std::int64_t ages[] = {0, 1, kHour - 1, kHour, kHour + 1, kDay - 1, kDay, kDay + 1, 7 * kDay - 1, 7 * kDay + 1,
                               30 * kDay - 1, 30 * kDay + 1, 365 * kDay - 1, 365 * kDay + 1, 400 * kDay};
  for (int i = 0; i < 600; ++i) {
    const std::int64_t age = i % 3 == 0 ? ages[next(std::size(ages))] : static_cast<std::int64_t>(next(400)) * kDay / 7 + next(3600000);
    likes.push_back({1 + next(10), 1 + next(10), age, 1 + next(5)});
  }
  const auto insert = [&](kwlserver::Database& db, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const auto& [owner, liker, age, n] = likes[i];
      db.run("INSERT INTO activities (broadcast_id, user_id, kind, color_no, created_ms, n_likes) VALUES (?, ?, 'like', 0, ?, ?)",
             {100 + owner, liker, now - age, n});
    }
  };
  {
    std::string error;
    auto db = kwlserver::Database::open(path, &error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(kwlserver::Schema::migrateTo(*db, kBeforeKeptTotals, &error)) << error;
    for (int id = 1; id <= 10; ++id) {
      db->run("INSERT INTO users (id, username, calling_code, line_number, created_ms) VALUES (?, ?, '86', ?, 0)",
              {std::int64_t{id}, "user" + std::to_string(id), "139000009" + std::to_string(10 + id)});
      db->run("INSERT INTO broadcasts (id, user_id, status, credential_hash, created_ms) VALUES (?, ?, 'stopped', '', 0)",
              {std::int64_t{100 + id}, std::int64_t{id}});
    }
    insert(*db, 0, 300);
    for (int i = 0; i < 60; ++i) {
      const std::int64_t receiver = 1 + next(10);
      db->run("INSERT INTO gifts (broadcast_id, sender_id, receiver_id, sponsor_product_id, n_sponsor_products, n_bars, "
              "created_ms) VALUES (?, ?, ?, 1, 1, ?, ?)",
              {100 + receiver, std::int64_t{1 + next(10)}, receiver, std::int64_t{1 + next(50)},
               now - static_cast<std::int64_t>(next(400)) * kDay});
    }
  }
  start();
  fan = signInByPhone("13900000502");
  {
    std::string error;
    auto db = kwlserver::Database::open(path, &error);
    ASSERT_TRUE(db) << error;
    insert(*db, 300, likes.size());
  }
  // Sent now, through the server.
  const std::int64_t live = goLive(fan);
  ASSERT_EQ(call(fan, "likeBroadcast", {{"broadcast_id", live}, {"n_likes", 7}}).status, 200) << "a broadcaster's own";
  host = signInByPhone("13900000501");
  ASSERT_EQ(call(host, "likeBroadcast", {{"broadcast_id", live}, {"n_likes", 9}}).status, 200);

  std::string error;
  auto db = kwlserver::Database::open(path, &error);
  ASSERT_TRUE(db) << error;
  const std::pair<const char*, std::int64_t> periods[] = {
      {"hour", kHour}, {"day", kDay}, {"week", 7 * kDay}, {"month", 30 * kDay}, {"year", 365 * kDay}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& [duration, span] : periods) {
      SCOPED_TRACE(std::string(duration) + (round ? " after 90 minutes" : ""));
      std::vector<std::int64_t> expected;
      for (const auto& row : db->query("SELECT b.user_id, SUM(a.n_likes) AS amount FROM activities a "
                                       "JOIN broadcasts b ON b.id = a.broadcast_id WHERE a.kind = 'like' AND "
                                       "a.created_ms >= ? AND a.user_id != b.user_id GROUP BY b.user_id "
                                       "ORDER BY amount DESC, b.user_id LIMIT 20",
                                       {nowMs() - span})) {
        expected.push_back(row.integer(0));
      }
      std::vector<std::int64_t> listed;
      for (const auto& [id, unused] : board("getMostLovedUsers", {{"duration", duration}}, "users", "id")) {
        listed.push_back(id);
      }
      EXPECT_EQ(listed, expected);
    }
    advanceMs(90 * 60 * 1000);
  }
  for (std::int64_t receiver = 1; receiver <= 10; ++receiver) {
    SCOPED_TRACE(receiver);
    std::vector<std::pair<std::int64_t, json>> expected;
    for (const auto& row : db->query("SELECT sender_id, SUM(n_bars) AS amount FROM gifts WHERE receiver_id = ? "
                                     "GROUP BY sender_id ORDER BY amount DESC, sender_id LIMIT 20",
                                     {receiver})) {
      expected.emplace_back(row.integer(0), row.integer(1));
    }
    EXPECT_EQ(board("getSponsors", {{"user_id", receiver}, {"duration", "total"}}, "sponsors", "n_sponsoring_bars"),
              expected);
  }
}

TEST(RankDay, YesterdayIsTheCalendarDayInChinaTime) {
  // 2026-01-02 01:00 in Beijing is 2026-01-01 17:00 UTC; the day began at 16:00 UTC.
  const std::int64_t utc17 = 1767286800000;
  EXPECT_EQ(kwlserver::RankOperations::dayStartMs(utc17), utc17 - 3600 * 1000);
  EXPECT_EQ(kwlserver::RankOperations::dayStartMs(utc17 - 3600 * 1000), utc17 - 3600 * 1000);
  EXPECT_EQ(kwlserver::RankOperations::dayStartMs(utc17 - 3600 * 1000 - 1), utc17 - 25 * 3600 * 1000);
}

}  // namespace
}  // namespace servertest
