// Conversations on the local back end: a one-to-one conversation is found again, a group is
// owned by its creator, and the groups the caller created come back page by page with the
// next page's path until the last page, which has none. Bad member lists are refused.
#include <gtest/gtest.h>

#include "server/OperationContext.h"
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

}  // namespace
}  // namespace servertest
