// Conversations on the local back end: a one-to-one conversation is found again, a group is
// owned by its creator, and the groups the caller created come back page by page with the
// next page's path until the last page, which has none. Bad member lists are refused, and
// the groups a user made in the hour count toward its bound, dissolved or not.
#include <gtest/gtest.h>

#include "server/chat/ChatOperations.h"
#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/RateCounters.h"
#include "server/core/Schema.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

class ConversationTest : public ServerFixture {
 protected:
  void SetUp() override {
    start();
    owner = signInByPhone("13900000041");
    friendUser = signInByPhone("13900000042");
    other = signInByPhone("13900000043");
  }
  SignedInUser owner, friendUser, other;
};

TEST_F(ConversationTest, OneToOneIsFoundAgainAndGroupsBelongToTheirCreator) {
  const Reply first = call(owner, "createConversation", {{"user_ids", {friendUser.id, owner.id}}});
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.data()["conversation"]["type"], "single");
  const Reply again = call(friendUser, "createConversation", {{"user_ids", {owner.id, friendUser.id}}});
  EXPECT_EQ(again.data()["conversation"]["id"], first.data()["conversation"]["id"]) << "the same pair, the same one";

  const Reply group =
      call(owner, "createConversation", {{"user_ids", {friendUser.id, other.id}}, {"name", "  周末主播群  "}});
  ASSERT_EQ(group.status, 200) << group.text;
  EXPECT_EQ(group.data()["conversation"]["type"], "group");
  EXPECT_EQ(group.data()["conversation"]["name"], "周末主播群");
  EXPECT_EQ(group.data()["conversation"]["owner_user_id"], owner.id);
  EXPECT_TRUE(group.data()["conversation"]["avatar_urls"].is_array());

  const Reply mine = call(owner, "getConversationsCreatedByMe");
  ASSERT_EQ(mine.status, 200) << mine.text;
  ASSERT_EQ(mine.data()["conversations"].size(), 1u) << "one-to-one conversations are not groups";
  EXPECT_TRUE(mine.body["meta"]["next_url"].is_null());
  EXPECT_TRUE(call(friendUser, "getConversationsCreatedByMe").data()["conversations"].empty());
}

TEST_F(ConversationTest, CreatedGroupsComeInPagesUntilTheLastPage) {
  for (int i = 0; i < kwlserver::kPageSize + 3; ++i) {
    ASSERT_EQ(call(owner, "createConversation", {{"user_ids", {friendUser.id, other.id}}, {"name", "群" + std::to_string(i)}})
                  .status,
              200);
  }
  const Reply page1 = call(owner, "getConversationsCreatedByMe");
  ASSERT_EQ(page1.status, 200) << page1.text;
  EXPECT_EQ(page1.data()["conversations"].size(), static_cast<std::size_t>(kwlserver::kPageSize));
  const std::string next = page1.body["meta"].value("next_url", "");
  ASSERT_EQ(next.rfind("/api/v4/getConversationsCreatedByMe?page=2&after=", 0), 0u) << next;
  RequestOptions options;
  options.sessionKey = owner.sessionKey;
  options.query = next.substr(next.find('?') + 1);
  const Reply page2 = api().post("getConversationsCreatedByMe", json::object(), options);
  ASSERT_EQ(page2.status, 200) << page2.text;
  EXPECT_EQ(page2.data()["conversations"].size(), 3u);
  EXPECT_TRUE(page2.body["meta"]["next_url"].is_null()) << "the last page names no next one";
  EXPECT_EQ(page2.data()["conversations"].back()["name"], "群0") << "newest first";
}

TEST_F(ConversationTest, BadMemberListsAreRefused) {
  struct Row {
    json body;
    const char* code;
  };
  const Row rows[] = {
      {json::object(), "bad_parameter"},
      {{{"user_ids", "1,2"}}, "bad_parameter"},
      {{{"user_ids", json::array()}}, "bad_parameter"},
      {{{"user_ids", {owner.id}}}, "bad_parameter"},
      {{{"user_ids", {owner.id, 987654321}}}, "not_found"},
      {{{"user_ids", {friendUser.id}}, {"name", std::string(41, 'x')}}, "bad_parameter"},
  };
  for (const Row& row : rows) {
    const Reply reply = call(owner, "createConversation", row.body);
    EXPECT_EQ(reply.status, 400) << row.body.dump();
    EXPECT_EQ(reply.errorCode(), row.code) << row.body.dump() << " " << reply.text;
  }
  EXPECT_TRUE(call(owner, "getConversationsCreatedByMe").data()["conversations"].empty()) << "nothing was made";
}

// Nobody is put into a group by a user they block, neither when it is made nor later; and
// one user makes a bounded number of groups an hour.
TEST_F(ConversationTest, NobodyIsPutIntoAGroupByAUserTheyBlockAndGroupsComeAtABoundedRate) {
  ASSERT_EQ(call(other, "blockUser", {{"user_id", owner.id}}).status, 200);
  const Reply refused = call(owner, "createConversation", {{"user_ids", {friendUser.id, other.id}}, {"name", "群"}});
  EXPECT_EQ(refused.errorCode(), "not_allowed") << refused.text;
  EXPECT_NE(refused.body["meta"].value("error_message", "").find(std::to_string(other.id)), std::string::npos)
      << "the reply names who cannot be added: " << refused.text;
  EXPECT_TRUE(call(owner, "getConversationsCreatedByMe").data()["conversations"].empty()) << "nothing was made";

  const Reply made = call(owner, "createConversation", {{"user_ids", {friendUser.id}}, {"name", "群"}});
  ASSERT_EQ(made.status, 200) << made.text;
  const json group = {{"conversation_id", made.data()["conversation"]["id"]}};
  json add = group;
  add["user_ids"] = {other.id};
  EXPECT_EQ(call(owner, "addUsersToConversation", add).errorCode(), "not_allowed");
  EXPECT_EQ(call(owner, "getAllConversationUserIds", group).data()["user_ids"].size(), 2u);
  // The other user made the group themselves with the blocked one's friend: that is theirs.
  EXPECT_EQ(call(other, "createConversation", {{"user_ids", {friendUser.id}}, {"name", "mine"}}).status, 200);

  for (std::int64_t i = 1; i < kwlserver::ChatOperations::kGroupsPerHour; ++i) {
    ASSERT_EQ(call(owner, "createConversation", {{"user_ids", {friendUser.id}}, {"name", "群"}}).status, 200) << i;
  }
  EXPECT_EQ(call(owner, "createConversation", {{"user_ids", {friendUser.id}}, {"name", "群"}}).errorCode(),
            "too_many_groups");
  advanceMs(3'600'000);
  EXPECT_EQ(call(owner, "createConversation", {{"user_ids", {friendUser.id}}, {"name", "群"}}).status, 200);
}

// The hourly rule counts the groups made, not the groups that still exist: making and
// dissolving does not make room for more, also across a restart.
TEST_F(ConversationTest, DissolvedGroupsCountTowardTheHourlyRule) {
  const auto make = [&] {
    return call(owner, "createConversation", {{"user_ids", {friendUser.id, other.id}}, {"name", "群"}});
  };
  for (std::int64_t i = 0; i < kwlserver::ChatOperations::kGroupsPerHour; ++i) {
    const Reply made = make();
    ASSERT_EQ(made.status, 200) << i << made.text;
    ASSERT_EQ(call(owner, "deleteConversation", {{"conversation_id", made.data()["conversation"]["id"]}}).status, 200);
    if (i == kwlserver::ChatOperations::kGroupsPerHour / 2) {
      stop();
      start();
    }
  }
  EXPECT_TRUE(call(owner, "getConversationsCreatedByMe").data()["conversations"].empty());
  EXPECT_EQ(make().errorCode(), "too_many_groups");
  EXPECT_EQ(call(friendUser, "createConversation", {{"user_ids", {owner.id, other.id}}, {"name", "群"}}).status, 200)
      << "another user's own count";
  advanceMs(3'600'000);
  EXPECT_EQ(make().status, 200) << "the next hour";
}

// The room work a user causes is bounded as such: every member put into a group's room,
// made or added, counts toward the hour's members, whatever the number of groups.
TEST_F(ConversationTest, MembersPutIntoRoomsComeAtABoundedRate) {
  json ids = json::array();
  for (int i = 0; i < 20; ++i) ids.push_back(signInByPhone("139000002" + std::to_string(10 + i)).id);
  const std::int64_t perGroup = 21;  // the owner and the 20
  std::int64_t made = 0;
  Reply last;
  for (;;) {
    last = call(owner, "createConversation", {{"user_ids", ids}, {"name", "big"}});
    if (last.status != 200) break;
    ++made;
    ASSERT_LT(made, kwlserver::ChatOperations::kGroupsPerHour) << "never refused";
  }
  EXPECT_EQ(last.errorCode(), "too_many_room_members") << last.text;
  EXPECT_EQ(made, kwlserver::ChatOperations::kRoomMembersPerHour / perGroup);
  // What is left of the hour takes a smaller change, and no more.
  const Reply small = call(owner, "createConversation", {{"user_ids", {friendUser.id}}, {"name", "small"}});
  ASSERT_EQ(small.status, 200) << small.text;
  const std::int64_t left = kwlserver::ChatOperations::kRoomMembersPerHour - made * perGroup - 2;
  json add = {{"conversation_id", small.data()["conversation"]["id"]}};
  add["user_ids"] = json::array();
  for (std::int64_t i = 0; i < left + 1 && i < static_cast<std::int64_t>(ids.size()); ++i) add["user_ids"].push_back(ids[i]);
  ASSERT_GT(static_cast<std::int64_t>(add["user_ids"].size()), left) << "the test needs more users than are left";
  EXPECT_EQ(call(owner, "addUsersToConversation", add).errorCode(), "too_many_room_members");
  add["user_ids"].erase(add["user_ids"].size() - 1);
  EXPECT_EQ(call(owner, "addUsersToConversation", add).status, 200);
  EXPECT_EQ(call(other, "createConversation", {{"user_ids", ids}, {"name", "theirs"}}).status, 200)
      << "another user's own count";
  advanceMs(3'600'000);
  EXPECT_EQ(call(owner, "createConversation", {{"user_ids", ids}, {"name", "big"}}).status, 200) << "the next hour";
}

// Concurrent requests take their time before the database's lock: one timed a little before
// the window a later one opened counts in that window rather than starting it again.
TEST(RoomWorkCounterTest, ARequestTimedBeforeItsWindowBeganCountsInIt) {
  TempFolder folder;
  std::string error;
  auto db = kwlserver::Database::open(folder.path() + "/db.sqlite", &error);
  ASSERT_TRUE(db) << error;
  std::lock_guard lock(db->mutex());
  ASSERT_TRUE(kwlserver::Schema::migrate(*db, &error)) << error;
  kwlserver::RateCounters counters(*db);
  const kwlserver::RateLimit hourly{100, 3'600'000};
  const std::int64_t start = 1'700'000'000'000;
  EXPECT_EQ(counters.take("room_members", "7", hourly, 60, start), 60);
  EXPECT_EQ(counters.take("room_members", "7", hourly, 60, start - 5), 40) << "the window's own";
  EXPECT_EQ(counters.take("room_members", "7", hourly, 60, start - 10), 0);
  EXPECT_EQ(counters.take("room_members", "7", hourly, 60, start + 3'600'000), 60) << "the next window";
  EXPECT_EQ(counters.take("room_members", "7", hourly, 60, start - 2 * 3'600'000), 60) << "the clock went back";
}

// A dissolved group's id (and so its messaging room "g<id>") is never given to another
// group, also in a database that kept conversations before ids were counted.
TEST_F(ConversationTest, ADissolvedGroupsIdIsNeverGivenAgain) {
  const auto make = [&] {
    const Reply made = call(owner, "createConversation", {{"user_ids", {friendUser.id, other.id}}, {"name", "群"}});
    EXPECT_EQ(made.status, 200) << made.text;
    return made.data()["conversation"].value("id", std::int64_t{0});
  };
  const std::int64_t first = make();
  ASSERT_EQ(call(owner, "deleteConversation", {{"conversation_id", first}}).status, 200);
  EXPECT_GT(make(), first);

  // A file of the version before conversation ids were counted: its conversations keep their
  // ids and members, and the next id follows the largest kept.
  constexpr int kBeforeCountedIds = 17;
  const std::string path = folder_.path() + "/older.sqlite";
  std::string error;
  auto db = kwlserver::Database::open(path, &error);
  ASSERT_TRUE(db) << error;
  ASSERT_TRUE(kwlserver::Schema::migrateTo(*db, kBeforeCountedIds, &error)) << error;
  // The tables as the messaging operations made them then (ids given again after a delete).
  db->exec(R"sql(
CREATE TABLE IF NOT EXISTS conversations (id INTEGER PRIMARY KEY, owner_user_id INTEGER NOT NULL REFERENCES users(id),
  type TEXT NOT NULL, name TEXT, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS conversation_members (conversation_id INTEGER NOT NULL REFERENCES conversations(id),
  user_id INTEGER NOT NULL REFERENCES users(id), PRIMARY KEY (conversation_id, user_id));
INSERT INTO users (id, username, created_ms) VALUES (1, 'a', 0), (2, 'b', 0);
INSERT INTO conversations (id, owner_user_id, type, name, created_ms) VALUES (3, 1, 'group', 'kept', 0), (7, 1, 'group', 'newest', 0);
INSERT INTO conversation_members VALUES (7, 1), (7, 2);
)sql");
  ASSERT_TRUE(kwlserver::Schema::migrate(*db, &error)) << error;
  EXPECT_EQ(db->queryInteger("SELECT COUNT(*) FROM conversation_members WHERE conversation_id = 7"), 2);
  db->exec("DELETE FROM conversation_members WHERE conversation_id = 7; DELETE FROM conversations WHERE id = 7;");
  db->run("INSERT INTO conversations (owner_user_id, type, name, created_ms) VALUES (1, 'group', 'next', 0)");
  EXPECT_EQ(db->lastInsertId(), 8) << "the id of the deleted newest is not given again";
  EXPECT_EQ(db->queryInteger("SELECT COUNT(*) FROM conversations WHERE id = 3"), 1);
}

}  // namespace
}  // namespace servertest
