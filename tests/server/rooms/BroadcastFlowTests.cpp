// The main roads through the server: going live with a publishing credential that only the
// broadcast's owner can use, comments and likes reaching the room's poll, gifts paid from
// the balance, and votes counted from gifts.
#include <gtest/gtest.h>

#include <regex>

#include "server/core/Database.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

// Drives a running server the way clients and the video ingest do, then checks what other users
// see. SetUp starts the server and signs in a host and a viewer; goLive gives a test a started
// broadcast with its credential, and the small readers fetch state back through ordinary requests.
// Publishing goes straight to the app with acceptPublish and publishDone, while rooms, gifts and
// votes go through call. Later steps build on the state that earlier ones left, so the order
// inside a test matters, and time moves on by advanceMs.
class BroadcastFlowTest : public ServerFixture {
 protected:
  void SetUp() override {
    // The balance sums below start from these 100 bars: a gift of 31 leaves 69, and one of 20
    // leaves 80.
    config().initialBars = 100;
    // The first poll has to return this value as n_next_fetch_ms, and the 400 ms step in the
    // comments test stays inside one such interval.
    config().activitiesPollMs = 1500;
    start();
    host = signInByPhone("13900000001");
    viewer = signInByPhone("13900000002");
  }

  struct Live {
    std::int64_t id = 0;
    // Stays empty when the push URL carries no key.
    std::string credential;  // the "key" of the push URL
    Reply reply;
  };
  // Creates and then starts a broadcast, since the start needs the id from the create. The checks
  // are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
  // after a failed check the remaining lines still run.
  Live goLive(const SignedInUser& user) {
    Live live;
    live.reply = call(user, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    EXPECT_EQ(live.reply.status, 200) << live.reply.text;
    live.id = live.reply.data()["broadcast"]["id"].get<std::int64_t>();
    std::smatch match;
    const std::string url = live.reply.data()["push_url"].get<std::string>();
    // The match holds iterators into url, so url has to be a named string that outlives it. A URL
    // ending in "?key=0a1b" gives "0a1b"; the capture stops at the first character that is not a
    // lowercase hex digit.
    if (std::regex_search(url, match, std::regex("[?&]key=([0-9a-f]+)"))) live.credential = match[1].str();
    EXPECT_EQ(call(user, "startBroadcast", {{"broadcast_id", live.id}}).status, 200);
    return live;
  }
  // Makes a new request on each call and reads as the viewer, so a test sees the state as it
  // stands now, from a user other than the host.
  json broadcast(std::int64_t id) { return call(viewer, "readBroadcast", {{"broadcast_id", id}}).data()["broadcast"]; }
  std::int64_t bars(const SignedInUser& user) { return call(user, "readMe").data()["me"]["n_bars"].get<std::int64_t>(); }
  // Polls as the host. Without a cursor the timestamp is left out, which makes it a first poll.
  // The whole body is returned, not just its data, because the next cursor is in meta.
  json poll(std::int64_t id, std::optional<std::int64_t> cursor) {
    json body = {{"broadcast_id", id}};
    if (cursor) body["timestamp"] = *cursor;
    const Reply reply = call(host, "getBroadcastActivities", body);
    EXPECT_EQ(reply.status, 200) << reply.text;
    return reply.body;
  }

  SignedInUser host, viewer;
};

// A server that ended without hearing that its publishers left (killed, or stopped while
// broadcasts were live) takes their publishers back when it runs again.
TEST_F(BroadcastFlowTest, APublisherCutOffByAServerRestartMayPublishAgain) {
  const Live live = goLive(host);
  const std::string id = std::to_string(live.id);
  ASSERT_TRUE(app().acceptPublish(id, live.credential));
  // publishDone is not called before the stop, so the server goes down with the publisher still
  // let in. If that mark outlived the restart, the next acceptPublish would be refused as a second
  // publisher.
  stop();
  start();
  EXPECT_TRUE(app().acceptPublish(id, live.credential)) << "the broadcast's publisher is let in again";
  EXPECT_FALSE(app().acceptPublish(id, live.credential)) << "still one publisher at a time";
  EXPECT_EQ(broadcast(live.id)["is_live"], true);
}

TEST_F(BroadcastFlowTest, CreatingABroadcastGivesAPushUrlWithItsOwnCredential) {
  const Live live = goLive(host);
  const json& data = live.reply.data();
  const std::string id = std::to_string(live.id);
  // regex_match has to fit the whole string, so a longer key or a further parameter after the 32
  // hex digits fails the check.
  EXPECT_TRUE(std::regex_match(data["push_url"].get<std::string>(),
                               std::regex("rtmp://127\\.0\\.0\\.1:[0-9]+/live/" + id + "\\?key=[0-9a-f]{32}")))
      << data["push_url"];
  // Compares what follows the first colon: "ab:12" has its colon at 2, and substr(3) gives "12".
  // Without a colon, find returns npos, adding 1 wraps to 0, and the whole string is compared.
  EXPECT_EQ(data["credential"].get<std::string>().substr(data["credential"].get<std::string>().find(':') + 1),
            live.credential);
  EXPECT_EQ(data["broadcast"]["flv_play_url"], app().origin() + "/live/" + id + ".flv");
  EXPECT_FALSE(logHas(live.credential)) << "the credential reached the log";
  EXPECT_EQ(broadcast(live.id)["is_live"], true);
  // The two flags are separate: is_live comes with the start request, while is_offline follows the
  // presence of a publisher.
  EXPECT_EQ(broadcast(live.id)["is_offline"], true) << "live without a publisher is offline";

  // The ingest asks before it lets a publisher in.
  const Live other = goLive(viewer);
  // One step of a sequence: ask runs it and returns the ingest's answer, and offlineAfter is what
  // the viewer then reads. The step where the publisher leaves has no answer, so it returns false
  // to match its accepted value.
  struct Row {
    const char* name;
    std::function<bool()> ask;
    bool accepted;
    bool offlineAfter;
  };
  // The rows share one broadcast and depend on their order. The refusals come first, while nobody
  // publishes, so each is due to the name or credential. The second publisher is tried while the
  // first is in, and its refusal must leave the broadcast online.
  const Row rows[] = {
      {"a wrong credential", [&] { return app().acceptPublish(id, "0123"); }, false, true},
      {"another broadcast's credential", [&] { return app().acceptPublish(id, other.credential); }, false, true},
      {"a name that is not a broadcast", [&] { return app().acceptPublish("../" + id, live.credential); }, false, true},
      {"the broadcast's credential", [&] { return app().acceptPublish(id, live.credential); }, true, false},
      {"a second publisher with the same credential", [&] { return app().acceptPublish(id, live.credential); }, false,
       false},
      {"the publisher leaves", [&] { app().publishDone(id); return false; }, false, true},
      {"the publisher comes back", [&] { return app().acceptPublish(id, live.credential); }, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.ask(), row.accepted);
    EXPECT_EQ(broadcast(live.id)["is_offline"], row.offlineAfter);
  }
  // The last row left a publisher in. It leaves before the stop, so the refusal that follows comes
  // from the broadcast having ended and not from the limit of one publisher.
  app().publishDone(id);
  ASSERT_EQ(call(host, "stopBroadcast", {{"broadcast_id", live.id}}).status, 200);
  EXPECT_FALSE(app().acceptPublish(id, live.credential)) << "a stopped broadcast takes no publisher";
  EXPECT_EQ(broadcast(live.id)["is_live"], false);

  // A new broadcast ends the old one of the same user, and the old credential with it.
  const Live first = goLive(host);
  const Live second = goLive(host);
  // Nobody ever published to the first broadcast and no stop was requested for it, so this refusal
  // shows that creating the second one ended it.
  EXPECT_FALSE(app().acceptPublish(std::to_string(first.id), first.credential));
  EXPECT_TRUE(app().acceptPublish(std::to_string(second.id), second.credential));
  EXPECT_EQ(broadcast(first.id)["is_live"], false);
  EXPECT_EQ(call(viewer, "joinBroadcast", {{"broadcast_id", first.id}}).status, 400);
}

TEST_F(BroadcastFlowTest, CommentsAndLikesReachTheRoomsPoll) {
  const Live live = goLive(host);
  ASSERT_EQ(call(viewer, "joinBroadcast", {{"broadcast_id", live.id}}).status, 200);
  // The spaces around the body are deliberate: the poll must return "hello" without them.
  ASSERT_EQ(call(viewer, "commentOnBroadcast", {{"broadcast_id", live.id}, {"body", "  hello  "}, {"type", "text"}}).status,
            200);

  const json first = poll(live.id, std::nullopt);
  const json& comments = first["data"]["comments"];
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0]["type"], "fixed_position_notify") << "the viewer's entering is announced first";
  EXPECT_EQ(comments[0]["user"]["id"], viewer.id);
  EXPECT_EQ(comments[1]["body"], "hello");
  EXPECT_EQ(comments[1]["type"], "text");
  EXPECT_EQ(comments[1]["user"]["id"], viewer.id);
  EXPECT_FALSE(comments[1]["user"]["username"].get<std::string>().empty());
  EXPECT_EQ(first["meta"]["n_next_fetch_ms"], 1500);
  EXPECT_EQ(first["data"]["broadcast"]["n_watching"], 1);
  // Sent back as the timestamp of the next poll, so that poll leaves out the two items already
  // seen.
  const std::int64_t cursor = first["meta"]["n_next_fetch_timestamp"].get<std::int64_t>();

  // Later items come after the cursor, each at its own offset in the next interval.
  ASSERT_EQ(call(viewer, "likeBroadcast", {{"broadcast_id", live.id}, {"color_no", 3}, {"n_likes", 2}}).status, 200);
  advanceMs(400);
  ASSERT_EQ(call(viewer, "commentOnBroadcast", {{"broadcast_id", live.id}, {"body", "again"}}).status, 200);
  const json next = poll(live.id, cursor);
  ASSERT_EQ(next["data"]["likes"].size(), 2u);
  EXPECT_EQ(next["data"]["likes"][0]["user_id"], viewer.id);
  EXPECT_EQ(next["data"]["likes"][0]["color_no"], 3);
  EXPECT_EQ(next["data"]["likes"][0]["time_offset"], 0);
  ASSERT_EQ(next["data"]["comments"].size(), 1u);
  EXPECT_EQ(next["data"]["comments"][0]["body"], "again");
  EXPECT_EQ(next["data"]["comments"][0]["time_offset"], 400);
  EXPECT_EQ(next["data"]["broadcast"]["n_likes"], 2);
  // Counts "hello" and "again"; the enter notice is in the comments list but not in this total.
  EXPECT_EQ(next["data"]["broadcast"]["n_comments"], 2);

  const json quiet = poll(live.id, next["meta"]["n_next_fetch_timestamp"].get<std::int64_t>());
  EXPECT_TRUE(quiet["data"]["comments"].empty());
  EXPECT_TRUE(quiet["data"]["likes"].empty());

  // A stopped room takes no more comments; the viewer has left it.
  ASSERT_EQ(call(host, "stopBroadcast", {{"broadcast_id", live.id}}).status, 200);
  const Reply late = call(viewer, "commentOnBroadcast", {{"broadcast_id", live.id}, {"body", "late"}});
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(late.errorCode(), "broadcast_ended");
  // The viewer sent no leave request, so it was the stop that emptied the room.
  EXPECT_EQ(broadcast(live.id)["n_watching"], 0);
}

TEST_F(BroadcastFlowTest, ALeaveKeepsThePlaybackStatisticsWithoutTheSessionKey) {
  const Live live = goLive(host);
  ASSERT_EQ(call(viewer, "joinBroadcast", {{"broadcast_id", live.id}}).status, 200);
  const json statistics = {{"play_state", 1}, {"buffering_count", 5}, {"loading_time", 812}, {"stream_host", "127.0.0.1"}};
  // A copy, so that statistics stays without the broadcast id and can serve as the expected value
  // below.
  json body = statistics;
  body["broadcast_id"] = live.id;
  ASSERT_EQ(call(viewer, "leaveBroadcast", body).status, 200);
  EXPECT_EQ(call(viewer, "leaveBroadcast", {{"broadcast_id", live.id}}).status, 200) << "a second leave adds nothing";

  std::string error;
  auto db = kwlserver::Database::open(options_.dataDir + "/kwl-server.sqlite", &error);
  ASSERT_TRUE(db) << error;
  const auto rows = db->query("SELECT user_id, statistics FROM viewer_leaves WHERE broadcast_id = ? ORDER BY id", {live.id});
  // Two leaves were sent and one row is stored, so the second leave wrote none.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].integer(0), viewer.id);
  // Both sides are compared as parsed JSON, so key order and spacing in the stored text do not
  // matter.
  EXPECT_EQ(json::parse(rows[0].text(1)), statistics) << "the id and the session key are not part of it";
  // Still 0 after two leaves: the second did not count the viewer out again.
  EXPECT_EQ(call(host, "readBroadcast", {{"broadcast_id", live.id}}).data()["broadcast"]["n_watching"], 0);
}

TEST_F(BroadcastFlowTest, AGiftIsPaidFromTheSendersBalanceAndShownInTheRoom) {
  const Live live = goLive(host);
  const Reply catalogue = call(viewer, "getSponsorProducts", {{"user_id", host.id}});
  ASSERT_EQ(catalogue.status, 200);
  std::map<std::int64_t, std::int64_t> price;
  for (const auto& gift : catalogue.data()["sponsor_products"]) price[gift["id"].get<std::int64_t>()] = gift["n_bars"].get<std::int64_t>();
  // Fixes the prices the sums rest on: three of product 3 and one of product 1 cost 3 * 10 + 1 * 1
  // = 31 bars.
  ASSERT_EQ(price.at(3), 10);
  ASSERT_EQ(price.at(1), 1);
  // Taken before the gift, so polls from this cursor leave out earlier lines and show what the
  // gifts added.
  const std::int64_t cursor = poll(live.id, std::nullopt)["meta"]["n_next_fetch_timestamp"].get<std::int64_t>();

  const Reply sent = call(viewer, "bulkSponsorBroadcast",
                          {{"broadcast_id", live.id},
                           {"sponsor_products", {{{"sponsor_product_id", 3}, {"n_sponsor_products", 3}},
                                                 {{"sponsor_product_id", 1}, {"n_sponsor_products", 1}}}},
                           {"note", "for you"}});
  ASSERT_EQ(sent.status, 200) << sent.text;
  EXPECT_EQ(bars(viewer), 100 - 31);
  EXPECT_EQ(sent.data()["me"]["n_bars"], 100 - 31);
  EXPECT_EQ(call(host, "readMe").data()["me"]["n_station_notes"], 31);
  EXPECT_EQ(bars(host), 100) << "a gift does not pay the broadcaster in bars";

  const json room = poll(live.id, cursor)["data"]["comments"];
  // One line for each product in the request, not for each piece: four pieces of two products make
  // two lines, in the order they were sent.
  ASSERT_EQ(room.size(), 2u);
  EXPECT_EQ(room[0]["type"], "sponsor_broadcast");
  EXPECT_EQ(room[0]["user"]["id"], viewer.id);
  EXPECT_EQ(room[0]["extra"]["sponsor_product"]["id"], 3);
  EXPECT_EQ(room[0]["extra"]["n_sponsor_products"], 3);
  EXPECT_EQ(room[0]["extra"]["note"], "for you");

  // What cannot be paid, or may not be sent, changes nothing.
  const std::pair<const char*, json> refused[] = {
      {"more than the balance", {{"broadcast_id", live.id}, {"sponsor_products", {{{"sponsor_product_id", 4}, {"n_sponsor_products", 1}}}}}},
      {"a gift that is not in the catalogue", {{"broadcast_id", live.id}, {"sponsor_products", {{{"sponsor_product_id", 77}, {"n_sponsor_products", 1}}}}}},
      {"a count of zero", {{"broadcast_id", live.id}, {"sponsor_products", {{{"sponsor_product_id", 1}, {"n_sponsor_products", 0}}}}}},
  };
  // The balance is read after each refusal, so a partial charge shows up under its own row. The
  // first row holds as long as product 4 costs more than the 69 bars left.
  for (const auto& [name, body] : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(viewer, "bulkSponsorBroadcast", body).status, 400);
    EXPECT_EQ(bars(viewer), 69);
  }
  EXPECT_EQ(call(host, "sponsorBroadcast", {{"broadcast_id", live.id}, {"sponsor_product_id", 1}}).status, 400)
      << "a broadcaster cannot gift to itself";
  EXPECT_EQ(bars(host), 100);
  // Polling again from the old cursor returns the same two lines, so any line added by a refused
  // gift would raise the count.
  EXPECT_EQ(poll(live.id, cursor)["data"]["comments"].size(), 2u) << "a refused gift left a line in the room";

  const Reply ranking = call(host, "getSponsors", {{"user_id", host.id}});
  // The viewer paid for two products but is ranked once.
  ASSERT_EQ(ranking.data()["sponsors"].size(), 1u);
  EXPECT_EQ(ranking.data()["sponsors"][0]["id"], viewer.id);
}

TEST_F(BroadcastFlowTest, AVoteCountsTheGiftsSentForEachOption) {
  const Live live = goLive(host);
  const Reply durations = call(host, "prepareVote");
  ASSERT_EQ(durations.status, 200);
  EXPECT_EQ(durations.data()["vote_durations_in_minute"][0], 1);

  EXPECT_EQ(call(viewer, "startVoteInBroadcast",
                 {{"broadcast_id", live.id}, {"duration", 1}, {"vote_option_names", {"A", "B"}}}).status,
            400)
      << "only the broadcaster starts a vote";
  const Reply started = call(host, "startVoteInBroadcast",
                             {{"broadcast_id", live.id}, {"duration", 1}, {"vote_option_names", {"Tea", "Coffee"}}});
  ASSERT_EQ(started.status, 200) << started.text;
  EXPECT_EQ(call(host, "startVoteInBroadcast",
                 {{"broadcast_id", live.id}, {"duration", 1}, {"vote_option_names", {"A", "B"}}}).status,
            400)
      << "one vote at a time";

  json vote = broadcast(live.id)["vote"];
  EXPECT_EQ(vote["status"], "voting");
  ASSERT_EQ(vote["vote_options"].size(), 2u);
  EXPECT_EQ(vote["vote_options"][1]["name"], "Coffee");
  // Order numbers count from 0, so the second option has 1.
  EXPECT_EQ(vote["vote_options"][1]["order_no"], 1);
  const std::int64_t coffee = vote["vote_options"][1]["id"].get<std::int64_t>();

  // Sent twice unchanged, during the vote and after it, so the different answers come from the
  // time that passed.
  const json gift = {{"broadcast_id", live.id},
                     {"sponsor_products", {{{"sponsor_product_id", 3}, {"n_sponsor_products", 2}}}},
                     {"vote_option_id", coffee}};
  ASSERT_EQ(call(viewer, "bulkSponsorBroadcast", gift).status, 200);
  vote = broadcast(live.id)["vote"];
  EXPECT_EQ(vote["vote_options"][0]["n_bars"], 0);
  // Two pieces at 10 bars make 20, counted for Coffee alone; Tea stays at 0.
  EXPECT_EQ(vote["vote_options"][1]["n_bars"], 20);

  // One second past the one-minute vote. No request ends it, so the status must change through
  // time alone.
  advanceMs(61 * 1000);
  EXPECT_EQ(broadcast(live.id)["vote"]["status"], "finished");
  const Reply late = call(viewer, "bulkSponsorBroadcast", gift);
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(late.errorCode(), "vote_ended");
  // 100 - 20: the gift during the vote was paid, and the late one cost nothing.
  EXPECT_EQ(bars(viewer), 80);
  // A finished vote no longer blocks a new one, though the same request was refused while it ran.
  EXPECT_EQ(call(host, "startVoteInBroadcast",
                 {{"broadcast_id", live.id}, {"duration", 3}, {"vote_option_names", {"A", "B"}}}).status,
            200);
}

}  // namespace
}  // namespace servertest
