// The room's record models that the server sends but no screen reads yet: each reads its
// keys and tolerates missing or wrongly typed ones.
#include <gtest/gtest.h>

#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/player/KWLPlayerWaitInfoModel.h"
#include "models/room/KWLActivity.h"
#include "models/room/KWLExtra.h"
#include "platform/foundation/Json.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

using foundation::Value;
using RoomRecordModelsTest = RoomTest;

// Parses JSON into the activity and wait-info models through the common model loader and compares
// each field with its key. Nested dictionaries become models of their own, and fields that are
// absent stay empty.
TEST_F(RoomRecordModelsTest, AnActivityReadsItsBroadcastUserAndExtra) {
  auto a = KWLBaseModel::objectWithKeyValues<KWLActivity>(Value::parse(R"({
      "created_on": "2026-12-14T10:00:00.000+0000", "verb": "comment", "id": 9, "time_offset": 12.5,
      "broadcast": {"id": 3}, "user": {"id": 4, "username": "amy"},
      "extra_json": {"body": "hello", "color_no": 2}})"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->verb(), "comment");
  EXPECT_EQ(a->chatID(), 9);
  EXPECT_EQ(a->timeOffset(), 12.5);
  EXPECT_EQ(a->createdDate(), "2026-12-14T10:00:00.000+0000");
  // Stops the test here if a nested model is missing, since the lines below dereference all three.
  ASSERT_TRUE(a->broadcast() && a->user() && a->extra());
  EXPECT_EQ(a->broadcast()->broadcastID(), 3);
  EXPECT_EQ(a->user()->userName(), "amy");
  EXPECT_EQ(a->extra()->body(), "hello");
  EXPECT_EQ(a->extra()->colorNumber(), 2);

  // Three ways to lack a model: the broadcast has the wrong type, the extra is null and the user
  // is absent. Only the first still creates an object, and the "3" is not taken as its id.
  auto bare = KWLBaseModel::objectWithKeyValues<KWLActivity>(
      Value::parse(R"({"broadcast": "3", "extra_json": null})"));
  ASSERT_TRUE(bare);
  ASSERT_TRUE(bare->broadcast()) << "a value that is not a dictionary reads as an empty model";
  EXPECT_FALSE(bare->broadcast()->broadcastID());
  EXPECT_FALSE(bare->extra());
  EXPECT_FALSE(bare->user());
}

TEST_F(RoomRecordModelsTest, AWaitInfoReadsDurationAndTips) {
  auto w = KWLBaseModel::objectWithKeyValues<KWLPlayerWaitInfoModel>(Value::parse(R"({"duration": 3, "tips": "稍等"})"));
  ASSERT_TRUE(w);
  // The integer 3 in the JSON is accepted for a time compared as a floating-point value.
  EXPECT_EQ(w->waitingTime(), 3.0);
  EXPECT_EQ(w->waitingString(), "稍等");
}

}  // namespace
}  // namespace kwltest
