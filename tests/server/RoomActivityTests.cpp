// A live room on the server as two people use it: the broadcaster and a viewer each poll
// and see the other's comments within one poll interval, a paid comment is charged once
// and reaches both polls, likes reach the broadcaster, and an entering viewer is announced
// once a minute at most.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace servertest
