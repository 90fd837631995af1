// The activity poller against the fake API server on the manual clock: the cursor, the
// server's pace, retries, offsets, filtering of the current user's items, gift events, caps
// and what an end cancels.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "platform/foundation/Json.h"
#include "room/KWLBroadcastActivities.h"
#include "tests/room/RoomTestSupport.h"

using foundation::Value;

namespace kwltest {
namespace {

// Used both to install the fake route and to look up recorded requests, so it must match the path
// the poller really calls.
constexpr const char* kPath = "/api/v4/getBroadcastActivities";

// Runs the poller against a queue of scripted replies, handed out one per request in the order
// they were added. The mutex guards that queue because the route handler may take from it while a
// test is adding.
class BroadcastActivitiesTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    // Makes user 42 the current user; the tests on own items and own gifts depend on this id.
    signIn(42);
    api.route(kPath, [this](const FakeRequest&) {
      std::lock_guard<std::mutex> guard(lock);
      // Once the script is used up, the answer asks for a pause of 100 s. Without that field the
      // poller would ask again at once, and the request counts would run on.
      if (replies.empty()) return FakeReply::json(R"({"meta": {"n_next_fetch_ms": 100000}, "data": {}})");
      auto reply = replies.front();
      replies.pop_front();
      return reply;
    });
    poller = KWLBroadcastActivities::make();
    poller->setDelegate(delegate);
  }
  void TearDown() override {
    // Polling is ended before the base class tears down, so no timer or reply reaches the poller
    // while the fixture is being dismantled.
    poller->broadcastActiveitiesEnd();
    RoomTest::TearDown();
  }
  void reply(const std::string& json, int status = 200) {
    std::lock_guard<std::mutex> guard(lock);
    replies.push_back(FakeReply::json(json, status));
  }
  // Fires due timers, then waits for the request count and for the reply to be handled.
  void pollAndHandle(std::size_t requestCount) {
    // Remembered before the timers fire, so a "broadcast:" event from an earlier poll cannot
    // satisfy the wait. requestCount is the total since the test began, not the number of new
    // requests.
    const std::size_t before = delegate->events.size();
    advance(std::chrono::milliseconds(0));
    // Wide bounds: on two busy cores a sanitizer build's reply can take more than 10 s.
    ASSERT_TRUE(api.waitForRequests(requestCount, std::chrono::seconds(60)));
    ASSERT_TRUE(pumpUntil(
        [&] {
          // The "broadcast:" event marks a reply as handled: it comes even when the reply has no
          // broadcast, and after the reply's gift events. Delayed comments and likes are still to
          // come at that point.
          for (std::size_t i = before; i < delegate->events.size(); ++i) {
            if (delegate->events[i].rfind("broadcast:", 0) == 0) return true;
          }
          return false;
        },
        std::chrono::seconds(60)));
  }
  // An index out of range or a body that doesn't parse gives a null value, so the comparison in
  // the test fails instead of reading past the end.
  Value body(std::size_t index) {
    auto requests = api.requestsTo(kPath);
    Value v = index < requests.size() ? foundation::parseJson(requests[index].body).value_or(Value()) : Value();
    if (v.is_object()) v.erase("session_key");  // the API client's, not the poller's
    return v;
  }

  std::mutex lock;
  std::deque<FakeReply> replies;
  std::shared_ptr<RecordingActivities> delegate = std::make_shared<RecordingActivities>();
  std::shared_ptr<KWLBroadcastActivities> poller;
};

TEST_F(BroadcastActivitiesTest, CursorAndPaceComeFromTheServer) {
  reply(R"({"meta": {"n_next_fetch_ms": 1500, "n_next_fetch_timestamp": 77}, "data": {"broadcast": {"id": 9}}})");
  // n_next_fetch_ms is left out on purpose here, to have the third poll follow without a pause.
  reply(R"({"meta": {"n_next_fetch_timestamp": 78}, "data": {"broadcast": {"id": 9}}})");
  poller->broadcastActiveitiesStart(9);
  EXPECT_EQ(api.requestCount(), 0u);  // the first poll waits for the next turn
  pollAndHandle(1);
  // No timestamp is sent on the first poll; the value 77 from the reply is what the second poll
  // must carry.
  EXPECT_EQ(body(0), Value({{"broadcast_id", 9}}));
  ASSERT_TRUE(poller->timestamp());
  EXPECT_EQ(*poller->timestamp(), Value(77));

  advanceSeconds(1.499);
  // Runs work already queued, so an early poll waiting on the main queue would be caught by the
  // count below.
  drainMainQueue();
  EXPECT_EQ(api.requestCount(), 1u) << "the next poll waits n_next_fetch_ms";
  advanceSeconds(0.001);
  pollAndHandle(2);
  EXPECT_EQ(body(1), Value({{"broadcast_id", 9}, {"timestamp", 77}}));
  // No n_next_fetch_ms: the next poll follows at once.
  pollAndHandle(3);
  EXPECT_EQ(body(2), Value({{"broadcast_id", 9}, {"timestamp", 78}}));
}

TEST_F(BroadcastActivitiesTest, FailureRetriesAfterThreeSecondsWithTheSameCursor) {
  reply(R"({"meta": {"n_next_fetch_ms": 1000, "n_next_fetch_timestamp": 5}, "data": {}})");
  reply(R"({"meta": {"error_message": "busy"}})", 500);
  poller->broadcastActiveitiesStart(3);
  pollAndHandle(1);
  advanceSeconds(1);
  // The failed poll is awaited through the request count and requestsInFlight instead of
  // pollAndHandle, whose wait depends on a "broadcast:" event.
  ASSERT_TRUE(api.waitForRequests(2));
  ASSERT_TRUE(pumpUntil([&] { return poller->requestsInFlight() == 0; }));
  ASSERT_TRUE(poller->timestamp());
  EXPECT_EQ(*poller->timestamp(), Value(5));
  // The first reply's pace of 1000 ms has long passed after 2.9 s, so the count of 2 shows that
  // the retry follows its own delay of 3 s.
  advanceSeconds(2.9);
  drainMainQueue();
  EXPECT_EQ(api.requestCount(), 2u);
  advanceSeconds(0.1);
  ASSERT_TRUE(api.waitForRequests(3));
  // The failed request and its retry must be identical, cursor included, so nothing the server had
  // to say is skipped.
  EXPECT_EQ(body(1), body(2));
  EXPECT_EQ(body(2), Value({{"broadcast_id", 3}, {"timestamp", 5}}));
}

TEST_F(BroadcastActivitiesTest, ItemsArriveAfterTheirOffsetsAndOwnItemsAreFiltered) {
  // The list order differs from the offset order on purpose. The own text, the comment without a
  // user, the null entry, the own like and the like without an offset must not arrive, while the
  // own notify and public comments must. The type "TEXT" counts as text despite its case.
  reply(R"({"meta": {"n_next_fetch_ms": 100000}, "data": {"comments": [
      {"type": "text", "body": "mine", "user": {"id": 42}},
      {"type": "notify", "body": "my notice", "user": {"id": 42}, "time_offset": 100},
      {"type": "public", "body": "my public", "user": {"id": 42}, "time_offset": 200},
      {"type": "text", "body": "nobody"},
      null,
      {"type": "TEXT", "body": "late", "user": {"id": 7}, "time_offset": 900},
      {"type": "text", "body": "early", "user": {"id": 8}, "time_offset": 300}],
    "likes": [{"user_id": 42, "color_no": 1, "time_offset": 0},
              {"user_id": 7, "color_no": 3, "time_offset": 500},
              {"user_id": 7, "color_no": 4},
              {"user_id": 8, "color_no": 5, "time_offset": 50},
              {"user_id": 9, "color_no": 6, "time_offset": 10}]}})");
  poller->broadcastActiveitiesStart(1);
  pollAndHandle(1);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"broadcast:nil"}) << "a reply without a broadcast hands on nil";
  advanceSeconds(1);
  // Comments and likes share one timeline: 10 and 50 ms for likes 6 and 5, then comments at 100,
  // 200 and 300, like 3 at 500 and the last comment at 900.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"broadcast:nil", "like:6", "like:5", "comment:my notice",
                                                         "comment:my public", "comment:early", "like:3",
                                                         "comment:late"}));
}

TEST_F(BroadcastActivitiesTest, SponsorCommentsGiveGiftEventsAtOnceAndCommentsLater) {
  reply(R"({"meta": {"n_next_fetch_ms": 100000}, "data": {"broadcast": {"id": 1}, "comments": [
      {"type": "sponsor_broadcast", "body": "gift from 7", "user": {"id": 7}, "time_offset": 400,
       "extra": {"sponsor_product": {"id": 3, "n_bars": 10}, "n_sponsor_products": 4, "note": "hi"}},
      {"type": "sponsor_broadcast", "body": "my gift", "user": {"id": 42},
       "extra": {"sponsor_product": {"id": 3}}}]}})");
  poller->broadcastActiveitiesStart(1);
  pollAndHandle(1);
  // Both gift events are there before the clock moves, even though the first comment has an offset
  // of 400 ms. The current user's own gift is reported too, and a missing n_sponsor_products
  // counts as one.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"gift:7x4", "gift:42x1", "broadcast:1"}));
  advanceSeconds(0.4);
  EXPECT_EQ(delegate->events.back(), "comment:gift from 7");
  // Three events from the reply plus one comment; the current user's own gift adds no comment of
  // its own.
  EXPECT_EQ(delegate->events.size(), 4u);
}

TEST_F(BroadcastActivitiesTest, EndDropsLateRepliesPendingItemsAndFurtherPolls) {
  reply(R"({"meta": {"n_next_fetch_ms": 1000, "n_next_fetch_timestamp": 2}, "data": {"comments": [
      {"type": "text", "body": "in two seconds", "user": {"id": 7}, "time_offset": 2000}]}})");
  poller->broadcastActiveitiesStart(1);
  pollAndHandle(1);
  poller->broadcastActiveitiesEnd();
  EXPECT_FALSE(poller->broadcastID());
  EXPECT_FALSE(poller->timestamp());
  // Five seconds would cover both the next poll due after 1 s and the comment due after 2 s, so
  // either would show up if the end had left it pending.
  advanceSeconds(5);
  drainMainQueue();
  EXPECT_EQ(delegate->events, std::vector<std::string>{"broadcast:nil"});
  EXPECT_EQ(api.requestCount(), 1u);

  // A restart polls afresh, without a cursor.
  poller->setDelegate(delegate);
  poller->broadcastActiveitiesStart(1);
  // The count is 2 because the request made before the end is included.
  pollAndHandle(2);
  EXPECT_EQ(body(1), Value({{"broadcast_id", 1}}));
}

TEST_F(BroadcastActivitiesTest, AReplyArrivingAfterTheEndDeliversNothing) {
  // Takes the place of the scripted route from SetUp. The delay of 200 ms leaves time to end the
  // poller while its request is under way.
  api.route(kPath, [](const FakeRequest&) {
    auto r = FakeReply::json(R"({"meta": {"n_next_fetch_ms": 0}, "data": {"broadcast": {"id": 1}}})");
    r.delay = std::chrono::milliseconds(200);
    return r;
  });
  poller->broadcastActiveitiesStart(1);
  advance(std::chrono::milliseconds(0));
  ASSERT_TRUE(api.waitForRequests(1));
  poller->broadcastActiveitiesEnd();
  // The condition is never true, so this pumps for the full 400 ms, twice the reply's delay. Had
  // the reply been handled, its n_next_fetch_ms of 0 would also have caused a second request.
  pumpUntil([] { return false; }, std::chrono::milliseconds(400));
  EXPECT_TRUE(delegate->events.empty());
  EXPECT_EQ(api.requestCount(), 1u);
}

TEST_F(BroadcastActivitiesTest, AHugeReplyIsCapped) {
  Value comments = Value::array(), likes = Value::array();
  for (int i = 0; i < 1000; ++i) {
    // The items belong to user 7, so none is dropped as the current user's own, and all share an
    // offset of 10 ms. What is missing after one second is therefore due to the caps alone.
    comments.push_back({{"type", "text"}, {"body", "c"}, {"user", {{"id", 7}}}, {"time_offset", 10}});
    likes.push_back({{"user_id", 7}, {"color_no", 1}, {"time_offset", 10}});
  }
  reply(Value({{"meta", {{"n_next_fetch_ms", 100000}}}, {"data", {{"comments", comments}, {"likes", likes}}}}).dump());
  poller->broadcastActiveitiesStart(1);
  pollAndHandle(1);
  advanceSeconds(1);
  std::size_t commentCount = 0, likeCount = 0;
  for (const auto& e : delegate->events) {
    // rfind with position 0 tests for a prefix, and the resulting bool adds 0 or 1.
    commentCount += e.rfind("comment:", 0) == 0;
    likeCount += e.rfind("like:", 0) == 0;
  }
  EXPECT_EQ(commentCount, KWLBroadcastActivities::kMaxCommentsPerReply);
  EXPECT_EQ(likeCount, KWLBroadcastActivities::kMaxLikesPerReply);
}

TEST_F(BroadcastActivitiesTest, GiftEventsOfAReplyAreCappedAndTheirCombosBounded) {
  Value comments = Value::array();
  for (int i = 0; i < 1000; ++i) {
    comments.push_back({{"type", "sponsor_broadcast"}, {"body", "g"}, {"user", {{"id", 7}}},
                        {"extra", {{"sponsor_product", {{"id", 3}}}, {"n_sponsor_products", i % 2 ? 1'000'000'000'000 : -5}}}});
  }
  reply(Value({{"meta", {{"n_next_fetch_ms", 100000}}}, {"data", {{"comments", comments}}}}).dump());
  poller->broadcastActiveitiesStart(1);
  // The clock isn't advanced afterwards, because gift events are delivered while the reply is
  // being handled.
  pollAndHandle(1);
  std::vector<std::string> gifts;
  for (const auto& e : delegate->events) {
    if (e.rfind("gift:", 0) == 0) gifts.push_back(e);
  }
  // An ASSERT, so that a wrong count stops the test before the elements are read by index.
  ASSERT_EQ(gifts.size(), KWLBroadcastActivities::kMaxGiftEventsPerReply);
  EXPECT_EQ(gifts[0], "gift:7x1") << "a count below 1 is one gift";
  EXPECT_EQ(gifts[1], "gift:7x" + std::to_string(KWLBroadcastActivities::kMaxComboCount));
}

}  // namespace
}  // namespace kwltest
