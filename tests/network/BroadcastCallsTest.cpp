// The broadcast calls against the fake API server: path, body and mapped value of every call.
#include <gtest/gtest.h>
#include "platform/foundation/Json.h"

#include <condition_variable>
#include <mutex>

#include "models/account/KWLAccAuthenticationModel.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/discovery/KWLTag.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "tests/network/FeatureCallTestSupport.h"

namespace {

using foundation::Value;
using kwltest::CallCase;
using kwltest::described;
using kwltest::FakeReply;
using kwltest::FeatureCallTest;
using kwltest::kAck;
using B = KWLNetworkingManagerBroadcast;

constexpr const char* kEnd = KWLNetworkNextURLServerEmpty;
const Value kNull = nullptr;
const Value kEmpty = Value::array();

std::string creationReply(const Value& credential) {
  Value data = {{"broadcast", {{"id", 1}}}, {"push_url", "rtmp://push/live/1"}, {"gopro_readme_url", "http://readme"}};
  if (!credential.is_discarded()) data["credential"] = credential;
  return Value{{"meta", Value::object()}, {"data", data}}.dump();
}

constexpr const char* kFeedReply =
    R"({"meta":{"next_url":"/api/v4/feed?page=2"},"data":{"broadcasts":[{"id":1}],
        "recent_broadcasters":[{"id":2}],"tags":[{"id":3,"name":"music"}],"tips":{"text":"t"}}})";
const Value kFeedPage = Value::array({"/api/v4/feed?page=2", {{{"id", 1}}}, {{{"id", 2}}}, {{{"id", 3}, {"name", "music"}}}});
constexpr const char* kBareFeedReply = R"({"meta":{},"data":{"broadcasts":[{"id":1}]}})";
const Value kBareFeedPage = Value::array({kEnd, {{{"id", 1}}}, kEmpty, kEmpty});
constexpr const char* kBroadcastReply = R"({"meta":{},"data":{"broadcast":{"id":5}}})";
const Value kBroadcast = {{"id", 5}};

TEST_F(FeatureCallTest, BroadcastCallsSendTheirFieldsAndMapTheirReplies) {
  const Value recommended = [] {
    Value v = kFeedPage;
    v.push_back({{"text", "t"}});
    return v;
  }();
  std::vector<CallCase> cases = {
      {"check", described([] { return B::checkStartBroadcastPermission(); }), "/api/v4/checkBroadcast",
       Value::object(), R"({"meta":{},"data":{"certificate_enable":1,"wechat_username":"w","unknown":2}})",
       {{"certificate_enable", true}, {"wechat_username", "w"}}},
      {"create", described([] { return B::createBroadcast({{"title", "t"}, {"last_broadcast_cdn_name", "cdn"}}); }),
       "/api/v4/createBroadcast", {{"title", "t"}, {"last_broadcast_cdn_name", "cdn"}}, creationReply("user:pass"),
       Value::array({{{"id", 1}}, "user", "pass", "rtmp://push/live/1", "http://readme"})},
      {"create, credential with more parts", described([] { return B::createBroadcast(Value::object()); }),
       "/api/v4/createBroadcast", Value::object(), creationReply("user:pass:extra"),
       Value::array({{{"id", 1}}, "user", "pass", "rtmp://push/live/1", "http://readme"})},
      {"create, credential without colon", described([] { return B::createBroadcast(Value::object()); }),
       "/api/v4/createBroadcast", Value::object(), creationReply("userpass"),
       Value::array({{{"id", 1}}, "", "", "rtmp://push/live/1", "http://readme"})},
      {"create, no credential", described([] { return B::createBroadcast(Value::object()); }),
       "/api/v4/createBroadcast", Value::object(), creationReply(Value(nlohmann::json::value_t::discarded)),
       Value::array({{{"id", 1}}, "", "", "rtmp://push/live/1", "http://readme"})},
      {"update", described([] { return B::updateBroadcastWithParameters({{"title", "new"}}); }),
       "/api/v4/updateBroadcast", {{"title", "new"}}, kBroadcastReply, kBroadcast},
      {"start", described([] { return B::startBroadcastByID(5); }), "/api/v4/startBroadcast", {{"broadcast_id", 5}},
       R"({"meta":{"x":1},"data":{"y":2}})", {{"meta", {{"x", 1}}}, {"data", {{"y", 2}}}}},
      {"resume", described([] { return B::resumeBroadcastByID(std::nullopt); }), "/api/v4/resumeBroadcast",
       {{"broadcast_id", nullptr}}, kAck, Value::parse(kAck)},
      {"ping", described([] { return B::pingBroadcastByID(5, {{"fps", 30}, {"broadcast_id", 9}}); }),
       "/api/v4/pingBroadcast", {{"fps", 30}, {"broadcast_id", 5}}, kAck, Value::parse(kAck)},
      {"stop", described([] { return B::stopBroadcastByID(5); }), "/api/v4/stopBroadcast", {{"broadcast_id", 5}},
       kBroadcastReply, kBroadcast},
      {"stop and block", described([] { return B::stopBroadcastByID(5, true); }), "/api/v4/stopBroadcast",
       {{"broadcast_id", 5}, {"blacklist_user", true}}, kBroadcastReply, kBroadcast},
      {"flag", described([] { return B::flagBroadcastByID(5); }), "/api/v4/flagBroadcast", {{"broadcast_id", 5}},
       kBroadcastReply, kBroadcast},
      {"warn, no broadcast in reply", described([] { return B::warnBroadcastByID(std::nullopt); }),
       "/api/v4/warnBroadcast", {{"broadcast_id", nullptr}}, kAck, kNull},
      {"read", described([] { return B::readBroadcastByID(std::nullopt); }), "/api/v4/readBroadcast",
       {{"broadcast_id", nullptr}}, R"({"meta":{},"data":{"broadcast":{"id":5},"week_top_sponsors":[{"id":2}]}})",
       Value::array({kBroadcast, kEmpty, {{{"id", 2}}}})},
      {"read by user", described([] { return B::readBroadcastByUserID(7); }), "/api/v4/readBroadcastByUser",
       {{"user_id", 7}}, kBroadcastReply, Value::array({kBroadcast, kEmpty, kEmpty})},
      {"join", described([] { return B::joinBroadcastByID(5); }), "/api/v4/joinBroadcast", {{"broadcast_id", 5}},
       kAck, true},
      {"like", described([] { return B::batchLikeBroadcastByID(5, 3, 10); }), "/api/v4/likeBroadcast",
       {{"broadcast_id", 5}, {"color_no", 3}, {"n_likes", 10}}, kAck, Value::parse(kAck)},
      {"comment", described([] { return B::sendCommentToBroadcastByID(5, std::string("hi"), 1); }),
       "/api/v4/commentOnBroadcast", {{"broadcast_id", 5}, {"body", "hi"}, {"type", 1}}, kAck, Value::parse(kAck)},
      {"comment, nothing given", described([] { return B::sendCommentToBroadcastByID(std::nullopt, std::nullopt, Value()); }),
       "/api/v4/commentOnBroadcast", {{"broadcast_id", nullptr}, {"body", nullptr}, {"type", nullptr}}, kAck,
       Value::parse(kAck)},
      {"leave", described([] { return B::leaveBroadcastWithParametes({{"broadcast_id", 5}, {"stalls", 2}}); }),
       "/api/v4/leaveBroadcast", {{"broadcast_id", 5}, {"stalls", 2}}, kAck, Value::parse(kAck)},
      {"share", described([] { return B::shareBroadcastWithBroadcastID(5); }), "/api/v4/shareBroadcast",
       {{"broadcast_id", 5}}, kAck, true},
      {"share callback", described([] { return B::shareBroadcastCallbackWithBroadcastID(std::nullopt, "wechat"); }),
       "/api/v4/shareBroadcastCallback", {{"broadcast_id", nullptr}, {"target", "wechat"}}, kAck, true},
      {"snapshot callback", described([] { return B::snapshotBroadcastCallbackWithBroadcastID(5); }),
       "/api/v4/snapshotBroadcastCallback", {{"broadcast_id", 5}}, kAck, true},
      {"recent feed", described([] { return B::fetchRecentLivesSignalWithNextURLPath(std::nullopt); }),
       "/api/v4/getRecentBroadcasts", Value::object(), kFeedReply, kFeedPage},
      {"hot feed without recent broadcasters", described([] { return B::fetchHotLivesSignalWithNextURLPath(""); }),
       "/api/v4/getPopularBroadcasts", Value::object(), kBareFeedReply, kBareFeedPage},
      {"recommended feed", described([] { return B::fetchHotLivesRecommendedSignalWithNextURLPath(std::nullopt); }),
       "/api/v4/getRecommendedBroadcasts", Value::object(), kFeedReply, recommended},
      {"following feed", described([] { return B::fetchFollowingLivesSignalWithLatitude(31.5, 121.25, std::nullopt); }),
       "/api/v4/getFollowingBroadcasts", {{"location_latitude", 31.5}, {"location_longitude", 121.25}},
       kBareFeedReply, kBareFeedPage},
      {"nearby feed, next page", described([] { return B::fetchNearbyLivesWithLatitude(1.5, 2.5, "/api/v4/getNearbyBroadcasts?page=2"); }),
       "/api/v4/getNearbyBroadcasts?page=2", {{"location_latitude", 1.5}, {"location_longitude", 2.5}},
       kBareFeedReply, kBareFeedPage},
      {"label feed", described([] { return B::fetchBroadcastsByUserTagID(3, std::nullopt); }),
       "/api/v4/getBroadcastsByUserTag", {{"tag_id", 3}},
       R"({"meta":{"next_url":null},"data":{"tag":{"id":3,"description":"d"},"broadcasts":[{"id":1}],"offline_users":[{"id":4}]}})",
       Value::array({kEnd, {{"id", 3}, {"description", "d"}}, {{{"id", 1}}}, {{{"id", 4}}}})},
      {"label feed, no label", described([] { return B::fetchBroadcastsByUserTagID(std::nullopt, std::nullopt); }),
       "/api/v4/getBroadcastsByUserTag", {{"tag_id", nullptr}}, kAck, Value::array({kEnd, kNull, kEmpty, kEmpty})},
      {"any feed path", described([] { return B::kwl_fetchLivesSignalWithPath("/api/v4/swipe", "/api/v4/swipe?page=3", {{"a", 1}}); }),
       "/api/v4/swipe?page=3", {{"a", 1}}, kFeedReply, kFeedPage},
      {"any recommended path", described([] { return B::kwl_fetchRecommendLivesSignalWithPath("/api/v4/rec", std::nullopt, nullptr); }),
       "/api/v4/rec", Value::object(), kBareFeedReply, [] {
         Value v = kBareFeedPage;
         v.push_back(nullptr);
         return v;
       }()},
  };
  runCases(cases);
}

TEST_F(FeatureCallTest, EachSubscriptionToAJoinSendsItsOwnRequest) {
  production.route("/api/v4/joinBroadcast", FakeReply::json(kAck));
  auto join = B::joinBroadcastByID(5);
  int values = 0;
  EXPECT_EQ(production.requestCount(), 0u);  // nothing before a subscription
  auto first = join.subscribe([&](bool) { ++values; });
  auto second = join.subscribe([&](bool) { ++values; });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return values == 2; }));
  EXPECT_EQ(production.requestsTo("/api/v4/joinBroadcast").size(), 2u);
}

// A leave sent while its join is unanswered waits for that answer, whatever it is: sent at
// once, it could reach the server first and be refused as the leave of no viewing.
TEST_F(FeatureCallTest, ALeaveGoesOutOnlyAfterItsJoinIsAnswered) {
  for (const int joinStatus : {200, 500}) {
    SCOPED_TRACE(joinStatus);
    production.clearRequests();
    std::mutex mutex;
    std::condition_variable changed;
    bool leaveArrived = false, joinAnswered = false, leaveBeforeJoinAnswer = false;
    production.route("/api/v4/joinBroadcast", [&](const kwltest::FakeRequest&) {
      // Held until a leave comes, or for a second: a leave that waits for the answer never comes.
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, std::chrono::seconds(1), [&] { return leaveArrived; });
      joinAnswered = true;
      return FakeReply::json(kAck, joinStatus);
    });
    production.route("/api/v4/leaveBroadcast", [&](const kwltest::FakeRequest&) {
      std::lock_guard<std::mutex> lock(mutex);
      leaveArrived = true;
      leaveBeforeJoinAnswer = !joinAnswered;
      changed.notify_all();
      return FakeReply::json(kAck);
    });
    bool joined = false, left = false;
    // The subscriber lets go of the join at once, as a screen swiped away does.
    B::joinBroadcastByID(7).subscribe([&](bool) { joined = true; }, [&](const rx::Error&) { joined = true; });
    ASSERT_TRUE(production.waitForRequests(1));
    auto leave = B::leaveBroadcastWithParametes({{"broadcast_id", 7}, {"playing_time", 3.5}});
    leave.subscribe([&](const net::HttpReply&) { left = true; });
    ASSERT_TRUE(kwltest::pumpUntil([&] { return joined && left; }, std::chrono::seconds(30)));
    EXPECT_FALSE(leaveBeforeJoinAnswer) << "the leave reached the server before its join was answered";
    ASSERT_EQ(production.requestsTo("/api/v4/leaveBroadcast").size(), 1u);
    EXPECT_EQ(Value::parse(production.requestsTo("/api/v4/leaveBroadcast")[0].body).value("playing_time", 0.0), 3.5);
  }
}

// A join sent after the leave does not hold it: the viewer swiped back and joins again while
// the leave of the viewing before waits only for the join that viewing began with.
TEST_F(FeatureCallTest, ALeaveDoesNotWaitForAJoinSentAfterIt) {
  std::mutex mutex;
  std::condition_variable changed;
  int joins = 0;
  bool leaveArrived = false, secondAnswered = false, leaveBeforeSecondAnswer = false;
  production.route("/api/v4/joinBroadcast", [&](const kwltest::FakeRequest&) {
    std::unique_lock<std::mutex> lock(mutex);
    if (++joins == 1) {
      // The first join is held a little; the leave must not come before its answer.
      changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return leaveArrived; });
    } else {
      // The second is held until the leave came (a bound, not a timing).
      changed.wait_for(lock, std::chrono::seconds(20), [&] { return leaveArrived; });
      secondAnswered = true;
    }
    return FakeReply::json(kAck);
  });
  production.route("/api/v4/leaveBroadcast", [&](const kwltest::FakeRequest&) {
    std::lock_guard<std::mutex> lock(mutex);
    leaveArrived = true;
    leaveBeforeSecondAnswer = !secondAnswered;
    changed.notify_all();
    return FakeReply::json(kAck);
  });
  int answered = 0;
  bool left = false;
  B::joinBroadcastByID(9).subscribe([&](bool) { ++answered; });
  ASSERT_TRUE(production.waitForRequests(1));
  B::leaveBroadcastWithParametes({{"broadcast_id", 9}}).subscribe([&](const net::HttpReply&) { left = true; });
  B::joinBroadcastByID(9).subscribe([&](bool) { ++answered; });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return left && answered == 2; }, std::chrono::seconds(40)));
  EXPECT_TRUE(leaveBeforeSecondAnswer) << "the leave waited for the join sent after it";
}

}  // namespace
