// The live feeds from real broadcasts: their orders (popular by viewers and gifts, recent
// by start, following and recommended by the follow graph), paging by meta.next_url, the
// distance from the sent location, the lives of a label with its offline broadcasters, and
// an index behind every order so a page never sorts all live broadcasts.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "server/core/Database.h"
#include "server/feeds/FeedOperations.h"
#include "server/feeds/FeedStore.h"
#include "server/pictures/PhotoImages.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

// Drives the running server through its API as one signed-in viewer and compares the broadcast ids
// each feed returns with those the test put live. goLive takes a user's broadcast through create,
// optional update and start, and ids then walks a feed page by page with the viewer's session, so
// blocks and follows are seen from the viewer's side. The test clock is moved between starts where
// the order matters. The index test goes past the API and writes rows straight into the server's
// database file, and the cover test places a picture in the data folder and measures what the
// server returns for it.
class FeedTest : public ServerFixture {
 protected:
  void SetUp() override {
    // Set before start() so that the server comes up with it; the viewer needs bars to pay for the
    // gift in the popularity test.
    config().initialBars = 1000;
    start();
    viewer = signInByPhone("13900000100");
  }

  // Two digits end the number: user(1) is 13900000111, clear of the viewer's 13900000100. Keep n
  // from 0 to 89 for an eleven-digit number. Calling it twice with one n signs in the same phone
  // again, which the join and leave of user(4) rely on.
  SignedInUser user(int n) { return signInByPhone("139000001" + std::to_string(10 + n)); }

  // Returns the id of a live broadcast. The update is taken by value because the new id is added
  // to it, and it is sent before the start, so the title or place is already set when the
  // broadcast goes live.
  std::int64_t goLive(const SignedInUser& u, json update = json::object()) {
    const Reply created = call(u, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    EXPECT_EQ(created.status, 200) << created.text;
    const std::int64_t id = created.data()["broadcast"]["id"].get<std::int64_t>();
    if (!update.empty()) {
      update["broadcast_id"] = id;
      EXPECT_EQ(call(u, "updateBroadcast", update).status, 200);
    }
    EXPECT_EQ(call(u, "startBroadcast", {{"broadcast_id", id}}).status, 200);
    return id;
  }

  // The broadcast ids of every page of the feed, following meta.next_url.
  std::vector<std::int64_t> ids(const std::string& operation, json body = json::object(), int* pages = nullptr) {
    std::vector<std::int64_t> out;
    RequestOptions options;
    options.sessionKey = viewer.sessionKey;
    std::string query;
    // The bound stops a next_url that never becomes null after 19 requests instead of looping for
    // ever.
    for (int page = 1; page < 20; ++page) {
      options.query = query;
      // The body is sent again unchanged with each page; only the query string moves the feed on.
      const Reply reply = api().post(operation, body, options);
      EXPECT_EQ(reply.status, 200) << reply.text;
      for (const auto& b : reply.data()["broadcasts"]) out.push_back(b["id"].get<std::int64_t>());
      // Rewritten on each turn, so the caller ends with the number of pages requested.
      if (pages) *pages = page;
      const json& next = reply.body["meta"]["next_url"];
      if (!next.is_string()) break;
      const std::string path = next.get<std::string>();
      // The link must lead back to the same operation, since only its part after the '?' is used
      // for the next request.
      EXPECT_EQ(path.rfind("/api/v4/" + operation + "?", 0), 0u) << path;
      query = path.substr(path.find('?') + 1);
    }
    return out;
  }

  SignedInUser viewer;
};

TEST_F(FeedTest, PopularOrdersByViewersAndGiftsAndRecentByStart) {
  const auto a = user(1), b = user(2), c = user(3);
  const std::int64_t first = goLive(a);
  advanceMs(1000);
  const std::int64_t second = goLive(b);
  advanceMs(1000);
  const std::int64_t third = goLive(c);

  // Two viewers on the first, a gift of 5 bars on the second, nothing on the third.
  EXPECT_EQ(call(viewer, "joinBroadcast", {{"broadcast_id", first}}).status, 200);
  EXPECT_EQ(call(user(4), "joinBroadcast", {{"broadcast_id", first}}).status, 200);
  EXPECT_EQ(call(viewer, "sponsorBroadcast", {{"broadcast_id", second}, {"sponsor_product_id", 2}}).status, 200);

  // Two viewers put the first ahead of the second's gift, and the third has neither.
  EXPECT_EQ(ids("getPopularBroadcasts"), (std::vector<std::int64_t>{first, second, third}));
  EXPECT_EQ(ids("getRecentBroadcasts"), (std::vector<std::int64_t>{third, second, first}));

  // Viewers who leave no longer count; a stopped broadcast leaves every feed.
  EXPECT_EQ(call(viewer, "leaveBroadcast", {{"broadcast_id", first}}).status, 200);
  EXPECT_EQ(call(user(4), "leaveBroadcast", {{"broadcast_id", first}}).status, 200);
  // With its viewers gone the first ties with the third at nothing, and the later start wins the
  // tie. The gift still counts, so the second leads.
  EXPECT_EQ(ids("getPopularBroadcasts"), (std::vector<std::int64_t>{second, third, first}));
  EXPECT_EQ(call(c, "stopBroadcast", {{"broadcast_id", third}}).status, 200);
  EXPECT_EQ(ids("getPopularBroadcasts"), (std::vector<std::int64_t>{second, first}));
  EXPECT_EQ(ids("getRecentBroadcasts"), (std::vector<std::int64_t>{second, first}));
}

TEST_F(FeedTest, PagesFollowNextUrlToTheEndWithoutRepeats) {
  // 45 live broadcasts: three pages of 20, 20 and 5; the last page's next_url is null.
  std::vector<std::int64_t> live;
  for (int i = 0; i < 45; ++i) {
    live.push_back(goLive(signInByPhone("1380000" + std::to_string(1000 + i))));
    // Gives each broadcast its own start time, so the recent order has no ties.
    advanceMs(10);
  }
  // The viewer follows nobody here, so the recommended feed must hold all 45 as well.
  for (const char* feed : {"getPopularBroadcasts", "getRecentBroadcasts", "getRecommendedBroadcasts"}) {
    int pages = 0;
    std::vector<std::int64_t> listed = ids(feed, json::object(), &pages);
    EXPECT_EQ(pages, 3) << feed;
    // Sorted ids are compared with the ids in order of creation, which rise. One comparison thus
    // catches both a repeat and a gap between pages.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, live) << feed;
  }
}

TEST_F(FeedTest, FollowingAndRecommendedSplitByTheFollowGraphWithDistance) {
  const auto followed = user(1), other = user(2), blocker = user(3);
  const std::int64_t followedLive =
      goLive(followed, {{"has_location", true}, {"location_city", "上海"}, {"location_latitude", 31.2304},
                        {"location_longitude", 121.4737}});
  const std::int64_t otherLive = goLive(other);
  goLive(blocker);
  const std::int64_t ownLive = goLive(viewer);
  EXPECT_EQ(call(viewer, "followUser", {{"user_id", followed.id}, {"no_disturb", false}}).status, 200);
  EXPECT_EQ(call(blocker, "blockUser", {{"user_id", viewer.id}}).status, 200);

  // 0.01 degrees of latitude north of the followed broadcast: 0.01 x 111.2 km is about 1.11 km,
  // shown as 1.1km.
  const json place = {{"location_latitude", 31.2404}, {"location_longitude", 121.4737}};
  EXPECT_EQ(ids("getFollowingBroadcasts", place), (std::vector<std::int64_t>{followedLive}));
  // Neither the followed user's, the blocker's nor the viewer's own broadcast is recommended,
  // while the popular feed below does keep the viewer's own.
  EXPECT_EQ(ids("getRecommendedBroadcasts"), (std::vector<std::int64_t>{otherLive}));
  const auto popular = ids("getPopularBroadcasts");
  EXPECT_EQ(std::count(popular.begin(), popular.end(), ownLive), 1);
  EXPECT_EQ(popular.size(), 3u) << "the blocker's broadcast is left out";

  // About 1.1 km north; no distance without a place, or with the unknown place 0, 0.
  struct Row {
    json body;
    // Held as json so that a row can expect either a text or null.
    json distance;
  };
  for (const Row& row : {Row{place, "1.1km"}, Row{{{"location_latitude", 0}, {"location_longitude", 0}}, nullptr},
                         Row{json::object(), nullptr}}) {
    const Reply reply = call(viewer, "getFollowingBroadcasts", row.body);
    ASSERT_EQ(reply.data()["broadcasts"].size(), 1u);
    EXPECT_EQ(reply.data()["broadcasts"][0]["display_distance"], row.distance) << row.body;
  }
}

TEST(FeedDistanceText, RoundsByScale) {
  struct Row {
    double toLatitude;
    const char* text;
  };
  // Both points lie on one meridian, where a degree is about 111.2 km. No distance still reads
  // 10m; 0.0031 degrees is about 345 m, cut to tens as 340m; 0.0216 is 2.40 km; 1.08 is about 120
  // km, without a decimal.
  for (const Row& row : {Row{0.0, "10m"}, Row{0.0031, "340m"}, Row{0.0216, "2.4km"}, Row{1.08, "120km"}}) {
    EXPECT_EQ(kwlserver::FeedOperations::distanceText(0, 0, row.toLatitude, 0), row.text) << row.toLatitude;
  }
}

TEST_F(FeedTest, LabelListsItsLivesAndOfflineBroadcastersAndPopularCarriesTheLabels) {
  const Reply first = call(viewer, "getPopularBroadcasts");
  ASSERT_GE(first.data()["tags"].size(), 1u);
  const json tag = first.data()["tags"][0];
  EXPECT_EQ(tag["name"], "唱歌");
  EXPECT_TRUE(tag.contains("order_no") && tag.contains("description") && tag.contains("media"));

  // The singer matches the label by the broadcast's title, the quiet singer by the bio and without
  // going live, and the gamer, though live, by neither.
  const auto singer = user(1), quietSinger = user(2), gamer = user(3);
  const std::int64_t singing = goLive(singer, {{"title", "今晚唱歌"}});
  goLive(gamer, {{"title", "game night"}});
  EXPECT_EQ(call(quietSinger, "updateMe", {{"bio", "I sing 100% of the time"}}).status, 200);
  EXPECT_EQ(call(gamer, "updateMe", {{"bio", "plays games"}}).status, 200);

  const Reply reply = call(viewer, "getBroadcastsByUserTag", {{"tag_id", tag["id"]}});
  ASSERT_EQ(reply.status, 200) << reply.text;
  EXPECT_EQ(reply.data()["tag"]["id"], tag["id"]);
  ASSERT_EQ(reply.data()["broadcasts"].size(), 1u);
  EXPECT_EQ(reply.data()["broadcasts"][0]["id"], singing);
  // The singer is live and so must not appear here a second time.
  ASSERT_EQ(reply.data()["offline_users"].size(), 1u);
  EXPECT_EQ(reply.data()["offline_users"][0]["id"], quietSinger.id);
  EXPECT_TRUE(reply.body["meta"]["next_url"].is_null());

  // An id that no label has and a null id are told apart by their error codes.
  EXPECT_EQ(call(viewer, "getBroadcastsByUserTag", {{"tag_id", 999}}).errorCode(), "not_found");
  EXPECT_EQ(call(viewer, "getBroadcastsByUserTag", {{"tag_id", nullptr}}).errorCode(), "bad_parameter");
}

TEST_F(FeedTest, EveryOrderIsServedByAnIndexWithTenThousandBroadcasts) {
  std::string error;
  auto db = kwlserver::Database::open(app().databasePath(), &error);
  ASSERT_TRUE(db) << error;
  // The last ping of 9e15 lies far in the future, so the sweep for quiet publishers that runs
  // before a page cannot stop these rows. The remainders by 7 and 13 spread viewers and gifts over
  // a few values with many ties.
  db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
           "INSERT INTO broadcasts (user_id, status, credential_hash, created_ms, started_ms, last_ping_ms, "
           "n_watching_now, n_gift_bars) SELECT " +
           std::to_string(viewer.id) + ", 'live', 'x', i, i, 9e15, i % 7, i % 13 FROM n");
  // Gives SQLite's planner statistics for the filled table, so the plans checked are those chosen
  // at this size.
  db->exec("ANALYZE");
  kwlserver::FeedStore feeds(*db);
  for (const auto& line : feeds.plans()) {
    // SQLite names a separate sorting step TEMP B-TREE in its plan. The next check compares the
    // whole line, so a scan of b that goes through an index still passes.
    EXPECT_EQ(line.find("TEMP B-TREE"), std::string::npos) << line;
    EXPECT_NE(line, "SCAN b") << "a full scan of the broadcasts";
  }
  // Each page first stops the broadcasts whose publisher went quiet: found by an index too.
  for (const auto& row : db->query("EXPLAIN QUERY PLAN SELECT id FROM broadcasts WHERE status = 'live' AND "
                                   "publishing = 0 AND COALESCE(last_ping_ms, started_ms, created_ms) < ?",
                                   {std::int64_t{1}})) {
    // Column 3 of a query plan row is its readable detail. The bound value does not matter, as the
    // statement is only explained, not run.
    EXPECT_NE(row.text(3).find("USING INDEX broadcasts_idle"), std::string::npos) << row.text(3);
  }
  // The last page of the popular order holds the least popular broadcasts.
  kwlserver::PageStart lastPage;
  // 10000 rows less 9990 leaves 10, short of a page of 20, so there must be no next page.
  lastPage.offset = 9990;
  const auto last = feeds.popular(0, lastPage);
  ASSERT_EQ(last.ids.size(), 10u);
  EXPECT_FALSE(last.next);
  EXPECT_EQ(call(viewer, "getPopularBroadcasts").data()["broadcasts"].size(), 20u);
}

// The player's cover asks for "?imageMogr2/blur/5x3": the picture at its size, blurred.
TEST_F(FeedTest, TheCoverBlurFormServesABlurredCopyAtThePicturesSize) {
  // One-pixel black and white stripes: sharp everywhere, so any blur flattens them.
  const int w = 64, h = 48;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w * h * 3));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Pixels lie row by row, three bytes each, and all three get the same value, so the stripes
      // are pure black and white. Pixel (1, 1) starts at byte (64 + 1) x 3 = 195.
      for (int c = 0; c < 3; ++c) rgb[static_cast<std::size_t>((y * w + x) * 3 + c)] = x % 2 ? 255 : 0;
    }
  }
  const auto jpeg = kwlserver::PhotoImages::encodeJpeg(rgb, w, h, 95);
  ASSERT_TRUE(jpeg);
  std::filesystem::create_directories(options_.dataDir + "/covers");
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // server is asked for it. It is stored as 77.jpg but requested as 77-1.jpg.
  std::ofstream(options_.dataDir + "/covers/77.jpg", std::ios::binary) << *jpeg;

  httplib::Client client(app().origin());

  allowSlowAnswers(client);
  // The standard deviation of the picture's grey levels (0 flat, 0.5 black and white).
  const auto spread = [&](const std::string& query) {
    auto reply = client.Get(("/uploads/covers/77-1.jpg" + query).c_str());
    EXPECT_TRUE(reply && reply->status == 200) << query;
    // A value of -1 would pass the upper bounds below, but the check just above has already failed
    // the test.
    if (!reply) return -1.0;
    const auto size = kwlserver::PhotoImages::decodeCheck(reply->body);
    EXPECT_TRUE(size && size->width == w && size->height == h) << query;
    const std::string file = folder_.path() + "/served.jpg";
    std::ofstream(file, std::ios::binary) << reply->body;
    // ImageMagick's convert prints the deviation to its standard output, which is read through the
    // pipe; if nothing can be read the value stays -1.
    FILE* out = popen(("convert " + file + " -colorspace Gray -format '%[fx:standard_deviation]' info:").c_str(), "r");
    double value = -1;
    if (out) {
      if (std::fscanf(out, "%lf", &value) != 1) value = -1;
      pclose(out);
    }
    return value;
  };
  // Equal parts of 0 and 1 give exactly 0.5; the bound of 0.4 leaves room for JPEG loss.
  EXPECT_GT(spread(""), 0.4) << "the picture itself is sharp";
  EXPECT_LT(spread("?imageMogr2/blur/5x3"), 0.1) << "the blur form is blurred";
  EXPECT_LT(spread("?imageMogr2/blur/50x50"), 0.1) << "a wide blur, made on a reduction, is blurred at the size";
  EXPECT_GT(spread("?v=2"), 0.4) << "a query that is no form gives the picture itself";
}

}  // namespace
}  // namespace servertest
