// The user's settings and a member's conversation settings on the local back end: known
// languages and the night flag are kept and come back in data.me, anything else is refused
// with 400 and changes nothing; a conversation's no-disturb is kept per member and refused
// for a conversation the caller is not in. The update information is among the KVs.
#include <gtest/gtest.h>

#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

class SettingsOperationsTest : public ServerFixture {
 protected:
  void SetUp() override {
    start();
    me = signInByPhone("13900000061");
    friendUser = signInByPhone("13900000062");
    stranger = signInByPhone("13900000063");
  }
  SignedInUser me, friendUser, stranger;
};

TEST_F(SettingsOperationsTest, LanguageAndNightFlagAreKeptAndBadValuesRefused) {
  struct Case {
    const char* name;
    json body;
    int status;
    const char* language;
    bool quiet;
  };
  const Case cases[] = {
      {"traditional", {{"preferred_language", "zh-Hant"}}, 200, "zh-Hant", false},
      {"night on", {{"enable_no_disturb_at_night", true}}, 200, "zh-Hant", true},
      {"unknown code", {{"preferred_language", "xx' OR 1=1"}}, 400, "zh-Hant", true},
      {"not a text", {{"preferred_language", 5}}, 400, "zh-Hant", true},
      {"flag not a boolean", {{"enable_no_disturb_at_night", "soon"}}, 400, "zh-Hant", true},
      {"both", {{"preferred_language", "en"}, {"enable_no_disturb_at_night", false}}, 200, "en", false},
  };
  for (const auto& c : cases) {
    const Reply reply = call(me, "updateMySettings", c.body);
    EXPECT_EQ(reply.status, c.status) << c.name;
    const Reply read = call(me, "readMe");
    EXPECT_EQ(read.data()["me"]["settings_json"]["preferred_language"], c.language) << c.name;
    EXPECT_EQ(read.data()["me"]["settings_json"]["enable_no_disturb_at_night"], c.quiet) << c.name;
  }
}

TEST_F(SettingsOperationsTest, ConversationNoDisturbIsPerMemberAndOnlyForMembers) {
  const Reply group = call(me, "createConversation", {{"user_ids", {friendUser.id}}, {"name", "夜聊"}});
  ASSERT_EQ(group.status, 200);
  const auto id = group.data()["conversation"]["id"].get<std::int64_t>();
  Reply muted = call(me, "updateConversationSettings", {{"conversation_id", id}, {"no_disturb", 1}});
  ASSERT_EQ(muted.status, 200);
  EXPECT_EQ(muted.data()["membership"]["settings_json"]["no_disturb"], 1);
  Reply back = call(me, "updateConversationSettings", {{"conversation_id", id}, {"no_disturb", 0}});
  EXPECT_EQ(back.data()["membership"]["settings_json"]["no_disturb"], 0);
  const Reply outsider = call(stranger, "updateConversationSettings", {{"conversation_id", id}, {"no_disturb", 1}});
  EXPECT_EQ(outsider.status, 400);
  EXPECT_EQ(outsider.errorCode(), "not_found");
  EXPECT_EQ(call(me, "updateConversationSettings", {{"conversation_id", id}, {"no_disturb", 2}}).status, 400);
  EXPECT_EQ(call(me, "updateConversationSettings", {{"no_disturb", 1}}).status, 400);
}

TEST_F(SettingsOperationsTest, KvsCarryTheUpdateInformation) {
  const Reply kvs = call(me, "getKVs");
  ASSERT_EQ(kvs.status, 200);
  const json& info = kvs.data()["kvs"]["update_info"];
  EXPECT_EQ(info["is_new_version_available"], false);
  EXPECT_TRUE(info["latest_version"].is_string());
  EXPECT_TRUE(info["download_url"].is_string());
}

}  // namespace
}  // namespace servertest
