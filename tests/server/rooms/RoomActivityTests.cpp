// A live room on the server as two people use it: the broadcaster and a viewer each poll
// and see the other's comments within one poll interval, a paid comment is charged once
// and reaches both polls, likes reach the broadcaster, and an entering viewer is announced
// once a minute at most. What one user adds to rooms is bounded a minute (comments, like
// requests, heart rows), and what views read often is a kept total, not a count of every row:
// a room's comments, a broadcaster's likes by day, as an older database's rows give them.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <tuple>
#include <utility>
#include <vector>
#include <filesystem>

#include "server/core/ActivityStore.h"
#include "server/core/Database.h"
#include "server/core/Schema.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

class RoomActivityTest : public ServerFixture {
 protected:
  void SetUp() override {
    config().initialBars = 5;
    config().activitiesPollMs = 2000;
    start();
    host = signInByPhone("13900000011");
    viewer = signInByPhone("13900000012");
    const Reply created = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    ASSERT_EQ(created.status, 200) << created.text;
    id = created.data()["broadcast"]["id"].get<std::int64_t>();
    ASSERT_EQ(call(host, "startBroadcast", {{"broadcast_id", id}}).status, 200);
  }
  // One poll as `who`, from its own cursor; returns the reply's body.
  json poll(const SignedInUser& who, std::optional<std::int64_t>& cursor) {
    json body = {{"broadcast_id", id}};
    if (cursor) body["timestamp"] = *cursor;
    const Reply reply = call(who, "getBroadcastActivities", body);
    EXPECT_EQ(reply.status, 200) << reply.text;
    cursor = reply.body["meta"]["n_next_fetch_timestamp"].get<std::int64_t>();
    return reply.body;
  }
  static std::vector<std::string> items(const json& reply, const std::string& type) {
    std::vector<std::string> out;
    for (const auto& c : reply["data"]["comments"]) {
      if (c["type"] == type) out.push_back(c["body"].get<std::string>());
    }
    return out;
  }
  std::int64_t bars(const SignedInUser& who) { return call(who, "readMe").data()["me"]["n_bars"].get<std::int64_t>(); }
  json broadcastSeen() { return call(viewer, "readBroadcast", {{"broadcast_id", id}}).data()["broadcast"]; }
  std::int64_t count(const std::string& sql) {
    std::string error;
    auto db = kwlserver::Database::open(app().databasePath(), &error);
    EXPECT_TRUE(db) << error;
    if (!db) return -1;
    std::lock_guard lock(db->mutex());
    return db->queryInteger(sql);
  }
  void execute(const std::string& sql) {
    std::string error;
    auto db = kwlserver::Database::open(app().databasePath(), &error);
    ASSERT_TRUE(db) << error;
    std::lock_guard lock(db->mutex());
    db->exec(sql);
  }

  SignedInUser host, viewer;
  std::int64_t id = 0;
};

TEST_F(RoomActivityTest, BothSidesSeeEachOthersCommentsWithinOnePollInterval) {
  std::optional<std::int64_t> hostCursor, viewerCursor;
  poll(host, hostCursor);
  poll(viewer, viewerCursor);
  ASSERT_EQ(call(viewer, "commentOnBroadcast", {{"broadcast_id", id}, {"body", "hi host"}, {"type", "text"}}).status, 200);
  advanceMs(500);
  ASSERT_EQ(call(host, "commentOnBroadcast", {{"broadcast_id", id}, {"body", "hi viewer"}}).status, 200);
  ASSERT_EQ(call(viewer, "likeBroadcast", {{"broadcast_id", id}, {"color_no", 4}, {"n_likes", 3}}).status, 200);
  advanceMs(1500);  // one interval after the previous polls

  const json atHost = poll(host, hostCursor);
  const json atViewer = poll(viewer, viewerCursor);
  EXPECT_EQ(items(atHost, "text"), (std::vector<std::string>{"hi host", "hi viewer"}));
  EXPECT_EQ(items(atViewer, "text"), (std::vector<std::string>{"hi host", "hi viewer"}));
  ASSERT_EQ(atHost["data"]["likes"].size(), 3u);
  EXPECT_EQ(atHost["data"]["likes"][0]["user_id"], viewer.id);
  EXPECT_EQ(atHost["data"]["likes"][0]["color_no"], 4);
  for (const auto& c : atHost["data"]["comments"]) {
    EXPECT_GE(c["time_offset"].get<std::int64_t>(), 0);
    EXPECT_LE(c["time_offset"].get<std::int64_t>(), atHost["meta"]["n_next_fetch_ms"].get<std::int64_t>());
  }
}

TEST_F(RoomActivityTest, APaidCommentIsChargedOnceAndReachesBothSides) {
  std::optional<std::int64_t> hostCursor, viewerCursor;
  poll(host, hostCursor);
  poll(viewer, viewerCursor);
  const std::int64_t before = bars(viewer);
  const Reply sent = call(viewer, "commentOnBroadcast", {{"broadcast_id", id}, {"body", "paid hello"}, {"type", "charge"}});
  ASSERT_EQ(sent.status, 200) << sent.text;
  EXPECT_EQ(bars(viewer), before - 1);
  EXPECT_EQ(items(poll(host, hostCursor), "charge"), std::vector<std::string>{"paid hello"});
  EXPECT_EQ(items(poll(viewer, viewerCursor), "charge"), std::vector<std::string>{"paid hello"});
  EXPECT_TRUE(items(poll(host, hostCursor), "charge").empty()) << "shown once";
  EXPECT_EQ(bars(viewer), before - 1) << "charged once";

  // With the balance spent, a paid comment is refused and nothing is shown.
  for (std::int64_t i = 1; i < before; ++i) {
    ASSERT_EQ(call(viewer, "commentOnBroadcast", {{"broadcast_id", id}, {"body", "more"}, {"type", "charge"}}).status, 200);
  }
  const Reply refused = call(viewer, "commentOnBroadcast", {{"broadcast_id", id}, {"body", "broke"}, {"type", "charge"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(bars(viewer), 0);
  EXPECT_EQ(items(poll(host, hostCursor), "charge").size(), static_cast<std::size_t>(before - 1));
}

TEST_F(RoomActivityTest, AnEnteringViewerIsAnnouncedOnceAMinute) {
  std::optional<std::int64_t> cursor;
  poll(host, cursor);
  ASSERT_EQ(call(viewer, "joinBroadcast", {{"broadcast_id", id}}).status, 200);
  ASSERT_EQ(call(viewer, "joinBroadcast", {{"broadcast_id", id}}).status, 200);
  ASSERT_EQ(call(host, "joinBroadcast", {{"broadcast_id", id}}).status, 200);
  const json first = poll(host, cursor);
  ASSERT_EQ(items(first, "fixed_position_notify").size(), 1u) << "not the broadcaster, not twice";
  for (const auto& c : first["data"]["comments"]) {
    if (c["type"] != "fixed_position_notify") continue;
    EXPECT_EQ(c["user"]["id"], viewer.id);
    EXPECT_GT(c["extra"]["rolling"].get<double>(), 0);
    EXPECT_GT(c["extra"]["duration"].get<double>(), 0);
  }
  advanceMs(60'000);
  ASSERT_EQ(call(viewer, "joinBroadcast", {{"broadcast_id", id}}).status, 200);
  EXPECT_EQ(items(poll(host, cursor), "fixed_position_notify").size(), 1u);
}

// A user comments at most 40 times a minute, in whatever rooms; the room's count takes the
// comments people made, not the enter notices, and follows each one.
TEST_F(RoomActivityTest, CommentsAreBoundedAMinuteAndTheRoomCountsEachOne) {
  ASSERT_EQ(call(viewer, "joinBroadcast", {{"broadcast_id", id}}).status, 200);  // an enter notice
  ASSERT_EQ(call(host, "commentOnBroadcast", {{"broadcast_id", id}, {"body", "welcome"}}).status, 200);
  for (int i = 0; i < 40; ++i) {
    const Reply sent = call(viewer, "commentOnBroadcast", {{"broadcast_id", id}, {"body", "c" + std::to_string(i)}});
    ASSERT_EQ(sent.status, 200) << i << " " << sent.text;
  }
  const Reply refused = call(viewer, "commentOnBroadcast", {{"broadcast_id", id}, {"body", "one more"}});
  EXPECT_EQ(refused.status, 429) << refused.text;
  EXPECT_EQ(refused.errorCode(), "too_many_comments");
  EXPECT_FALSE(refused.errorMessage().empty());
  const Reply paid = call(viewer, "commentOnBroadcast", {{"broadcast_id", id}, {"body", "paid"}, {"type", "charge"}});
  EXPECT_EQ(paid.status, 429) << "a paid comment counts too";
  EXPECT_EQ(bars(viewer), 5) << "and a refused one costs nothing";
  EXPECT_EQ(broadcastSeen()["n_comments"], 41);
  EXPECT_EQ(count("SELECT COUNT(*) FROM activities WHERE kind = 'comment' AND user_id = " + std::to_string(viewer.id) +
                  " AND type <> 'fixed_position_notify'"),
            40)
      << "nothing refused is stored";

  advanceMs(60'000);
  ASSERT_EQ(call(viewer, "commentOnBroadcast", {{"broadcast_id", id}, {"body", "a minute later"}}).status, 200);
  EXPECT_EQ(broadcastSeen()["n_comments"], 42);
}

// A viewer's like requests are bounded a minute, and so are the heart rows they store: a
// request beyond the rows stores one heart carrying all its likes, so every accepted like is
// counted (the broadcast, the broadcaster's received likes, the rows the boards sum) while
// the rows stay bounded. Within the bounds each like up to 30 is a heart of its own.
TEST_F(RoomActivityTest, ALikeFloodStoresBoundedRowsAndCountsEveryAcceptedLike) {
  std::optional<std::int64_t> cursor;
  poll(host, cursor);
  ASSERT_EQ(call(viewer, "likeBroadcast", {{"broadcast_id", id}, {"color_no", 2}, {"n_likes", 100}}).status, 200);
  EXPECT_EQ(poll(host, cursor)["data"]["likes"].size(), 30u) << "hearts still show";

  int accepted = 1, refused = 0;
  for (int i = 0; i < 199; ++i) {
    const Reply r = call(viewer, "likeBroadcast", {{"broadcast_id", id}, {"color_no", 2}, {"n_likes", 100}});
    ASSERT_TRUE(r.status == 200 || r.status == 429) << r.text;
    if (r.status == 200) ++accepted;
    if (r.status == 429) {
      ++refused;
      EXPECT_EQ(r.errorCode(), "too_many_likes");
    }
  }
  EXPECT_EQ(accepted, 120);
  EXPECT_EQ(refused, 80);
  const std::string mine = "FROM activities WHERE kind = 'like' AND user_id = " + std::to_string(viewer.id);
  const std::int64_t rows = count("SELECT COUNT(*) " + mine);
  EXPECT_LE(rows, 300 + 120) << "heart rows a minute, and one for each request beyond them";
  EXPECT_EQ(count("SELECT SUM(n_likes) " + mine), accepted * 100);
  EXPECT_EQ(broadcastSeen()["n_likes"], accepted * 100);
  EXPECT_EQ(call(host, "getMyReceivedLikes").data()["n_likes_received_today"], accepted * 100);

  advanceMs(60'000);
  ASSERT_EQ(call(viewer, "likeBroadcast", {{"broadcast_id", id}, {"n_likes", 10}}).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) " + mine), rows + 10) << "a new minute shows hearts again";
}

// The likes a broadcaster received are read by day from a kept total, not from the like
// rows: the periods hold what was given in them (others' likes only), and stay so when the
// rows are gone.
TEST_F(RoomActivityTest, ReceivedLikesAreReadByDayFromKeptTotals) {
  // The start of the month after next, UTC.
  std::time_t now = static_cast<std::time_t>(nowMs() / 1000);
  std::tm tm{};
  gmtime_r(&now, &tm);
  tm.tm_mday = 1;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_mon += 2;
  const std::int64_t monthStart = static_cast<std::int64_t>(timegm(&tm)) * 1000;
  constexpr std::int64_t kHour = 3600 * 1000, kDay = 24 * kHour;
  const auto likeAt = [&](std::int64_t atMs, const SignedInUser& who, std::int64_t likes) {
    advanceMs(atMs - nowMs());
    host = signInByPhone("13900000011");  // sessions end over weeks
    viewer = signInByPhone("13900000012");
    const Reply made = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    ASSERT_EQ(made.status, 200) << made.text;
    const std::int64_t room = made.data()["broadcast"]["id"];
    const Reply liked = call(who, "likeBroadcast", {{"broadcast_id", room}, {"n_likes", likes}});
    ASSERT_EQ(liked.status, 200) << liked.text;
  };
  const SignedInUser& fan = viewer;
  likeAt(monthStart - 2 * kDay, fan, 4);  // last month
  likeAt(monthStart - kHour, fan, 2);     // last month's last hour
  likeAt(monthStart + kDay + kHour, fan, 3);
  likeAt(monthStart + 2 * kDay + kHour, fan, 50);
  likeAt(monthStart + 2 * kDay + 2 * kHour, host, 9);  // the broadcaster's own: not received
  const json expected = {{"n_likes_received_today", 50},
                         {"n_likes_received_yesterday", 3},
                         {"n_likes_received_this_month", 53},
                         {"n_likes_received_last_month", 6}};
  const auto periods = [&] {
    json data = call(host, "getMyReceivedLikes").data();
    json out = json::object();
    for (const auto& [key, value] : expected.items()) out[key] = data[key];
    return out;
  };
  EXPECT_EQ(periods(), expected);
  execute("DELETE FROM activities WHERE kind = 'like'");
  EXPECT_EQ(periods(), expected) << "read from the kept totals, not the rows";
}

// A database from before the kept totals gets them from its rows: each broadcast's comments
// (not the enter notices) and each broadcaster's likes received from others by day; and the
// lists read often go through indexes of their own rows.
TEST(RoomKeptTotalsTest, AnOlderDatabaseGetsItsTotalsFromItsRows) {
  TempFolder folder;
  const std::string path = folder.path() + "/kwl-server.sqlite";
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string error;
  auto db = kwlserver::Database::open(path, &error);
  ASSERT_TRUE(db) << error;
  std::lock_guard lock(db->mutex());
  constexpr int kBeforeKeptTotals = 28;
  ASSERT_TRUE(kwlserver::Schema::migrateTo(*db, kBeforeKeptTotals, &error)) << error;
  db->exec("INSERT INTO users (id, username, created_ms) VALUES (1, 'host', 0), (2, 'fan', 0);"
           "INSERT INTO broadcasts (id, user_id, status, credential_hash, created_ms) VALUES (7, 1, 'live', 'x', 0), "
           "(8, 1, 'stopped', 'x', 0);");
  const std::int64_t today = now - now % (24 * 3600 * 1000);
  for (const auto& [broadcast, user, kind, type, likes, at] :
       std::vector<std::tuple<int, int, std::string, std::string, int, std::int64_t>>{
           {7, 2, "comment", "text", 1, today + 5},
           {7, 1, "comment", "charge", 1, today + 6},
           {7, 2, "comment", "fixed_position_notify", 1, today + 7},
           {8, 2, "comment", "text", 1, today + 8},
           {7, 2, "like", "", 71, today + 9},
           {8, 2, "like", "", 1, today + 10},
           {7, 1, "like", "", 5, today + 11},
           {8, 2, "like", "", 20, today - 1}}) {
    db->run("INSERT INTO activities (broadcast_id, user_id, kind, type, n_likes, created_ms) VALUES (?, ?, ?, ?, ?, ?)",
            {std::int64_t{broadcast}, std::int64_t{user}, kind, type, std::int64_t{likes}, at});
  }
  ASSERT_TRUE(kwlserver::Schema::migrate(*db, &error)) << error;
  EXPECT_EQ(db->queryInteger("SELECT n_comments FROM broadcasts WHERE id = 7"), 2);
  EXPECT_EQ(db->queryInteger("SELECT n_comments FROM broadcasts WHERE id = 8"), 1);
  kwlserver::ActivityStore activities(*db);
  EXPECT_EQ(activities.receivedLikes(1, today, today + 24 * 3600 * 1000), 72);
  EXPECT_EQ(activities.receivedLikes(1, today - 24 * 3600 * 1000, today), 20);
  EXPECT_EQ(activities.commentCount(7), 2);
  // Lists read through indexes of their own rows, not by stepping over every row written: a
  // user's gold bar ledger (experience), a room's latest comments (a viewer's first poll) and
  // a viewer's last enter notice in a room (every join).
  for (const auto& [sql, index] : std::vector<std::pair<std::string, std::string>>{
           {"SELECT COALESCE(-SUM(delta), 0) FROM balance_entries WHERE user_id = 1 AND delta < 0 AND created_ms >= 0 "
            "AND created_ms < 9",
            "balance_entries_by_user"},
           {"SELECT id, body FROM activities WHERE broadcast_id = 7 AND kind = 'comment' ORDER BY id DESC LIMIT 20",
            "activities_comments"},
           {"SELECT created_ms FROM activities WHERE broadcast_id = 7 AND user_id = 2 AND type = "
            "'fixed_position_notify' ORDER BY id DESC LIMIT 1",
            "activities_enter_notices"}}) {
    std::string plan;
    for (const auto& row : db->query("EXPLAIN QUERY PLAN " + sql)) plan += row.text(3) + "\n";
    EXPECT_NE(plan.find("INDEX " + index + " "), std::string::npos) << sql << "\n" << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << "no sort of every row: " << sql << "\n" << plan;
  }
}

}  // namespace
}  // namespace servertest
