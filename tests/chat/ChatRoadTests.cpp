// Two and three users chatting through kwl-server and the Prosody server it runs: the
// credentials from the server, one-to-one texts relayed by the server, offline delivery,
// and a group whose room follows the owner's changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/Json.h"

#include "platform/services/XmppImClient.h"
#include "server/chat/ChatService.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace services;
using servertest::json;
using servertest::SignedInUser;

namespace {

struct Inbox : ImClientDelegate {
  std::vector<ImMessage> messages;
  void imClientDidReceiveMessages(const std::vector<ImMessage>& m) override {
    messages.insert(messages.end(), m.begin(), m.end());
  }
  int count(const std::string& body) const {
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const ImMessage& m) { return m.body == body; }));
  }
  const ImMessage* find(const std::string& body) const {
    for (const auto& m : messages) {
      if (m.body == body) return &m;
    }
    return nullptr;
  }
};

class ChatRoadTest : public servertest::ServerFixture {
 protected:
  void SetUp() override {
    if (access("/usr/bin/prosody", X_OK) != 0) KWL_SKIP_WITHOUT_PEER("prosody is not installed");
    options_.startChat = true;
    start();
  }

  struct Person {
    SignedInUser session;
    std::shared_ptr<XmppImClient> client;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    std::string imUser, imPassword;
    bool signIn() { return client->login(imUser, imPassword).ok(); }
  };

  Person person(const std::string& lineNumber) {
    Person p;
    p.session = signInByPhone(lineNumber);
    const auto me = call(p.session, "readMe");
    EXPECT_EQ(me.status, 200) << me.text;
    p.imUser = me.data()["me"].value("easemob_username", "");
    p.imPassword = me.data()["me"].value("easemob_password", "");
    const json config = {{"xmpp", {{"host", "127.0.0.1"}, {"port", app().chat()->clientPort()}, {"domain", "localhost"}}}};
    p.client = std::make_shared<XmppImClient>(folder_.path() + "/im-" + lineNumber + ".sqlite", config);
    p.client->addDelegate(p.inbox);
    EXPECT_TRUE(p.client->initialize({"org#app", "", false}).ok());
    return p;
  }

  std::string prosodyLog() const {
    std::ifstream in(folder_.path() + "/data/chat/prosody.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ImMessage sendToGroup(Person& p, const std::string& group, const std::string& body, json ext = json::object()) {
    ImMessage m;
    m.chatType = ImChatType::GroupChat;
    m.to = group;
    m.body = body;
    m.ext = std::move(ext);
    std::optional<ImMessage> done;
    p.client->sendMessage(m, [&](const ImMessage& sent, const std::optional<foundation::Error>&) { done = sent; });
    EXPECT_TRUE(kwltest::pumpUntil([&] { return done.has_value(); }));
    return done.value_or(ImMessage{});
  }
};

TEST_F(ChatRoadTest, ATextWaitsForAnOfflineUserArrivesOnceAndTheAnswerComesBack) {
  Person a = person("13800000001"), b = person("13800000002");
  ASSERT_EQ(a.imUser, std::to_string(a.session.id));
  ASSERT_FALSE(a.imPassword.empty());
  // The messaging password is the user's own: another user's reply never carries it.
  const auto seen = call(b.session, "readUser", {{"user_id", a.session.id}});
  EXPECT_EQ(seen.text.find(a.imPassword), std::string::npos);
  EXPECT_FALSE(b.client->login(a.imUser, "guess").ok());
  // The same password in every reply, and kept in clear in no file of the messaging server.
  EXPECT_EQ(call(a.session, "readMe").data()["me"].value("easemob_password", ""), a.imPassword);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path() + "/data/chat")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find(a.imPassword), std::string::npos) << entry.path();
  }

  ASSERT_TRUE(a.signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  ASSERT_EQ(call(a.session, "sendMessage", {{"type", "one_to_one"}, {"body", "hello B"}, {"to_user_id", b.session.id}})
                .status,
            200);
  ASSERT_TRUE(b.signIn());
  // Prosody hands stored messages over after the sign-in's roster and presence, which a
  // loaded machine can take a while to reach.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->count("hello B") == 1; }, std::chrono::seconds(30)));
  const ImMessage* got = b.inbox->find("hello B");
  EXPECT_EQ(got->from, a.imUser);
  EXPECT_EQ(got->conversationId, a.imUser);
  EXPECT_TRUE(got->fromServer);
  EXPECT_EQ(got->ext["from"]["id"], a.session.id);
  EXPECT_EQ(got->ext["to"]["id"], b.session.id);
  EXPECT_EQ(got->ext["show_type"], "text_conversation");
  EXPECT_EQ(got->ext["to"]["is_following"], 0);

  ASSERT_EQ(call(b.session, "sendMessage", {{"type", "one_to_one"}, {"body", "hi A"}, {"to_user_id", a.session.id}})
                .status,
            200);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return a.inbox->count("hi A") == 1; }));
  EXPECT_EQ(a.inbox->find("hi A")->from, b.imUser);
  EXPECT_EQ(b.inbox->count("hello B"), 1);

  // Bad sends are refused with a reason and relay nothing.
  for (const json& body : {json{{"type", "one_to_one"}, {"body", "x"}, {"to_user_id", a.session.id}},
                           json{{"type", "one_to_one"}, {"body", "  "}, {"to_user_id", b.session.id}},
                           json{{"type", "group"}, {"body", "x"}, {"to_user_id", b.session.id}},
                           json{{"type", "one_to_one"}, {"body", "x"}, {"to_user_id", 999999}}}) {
    EXPECT_NE(call(a.session, "sendMessage", body).status, 200) << body.dump();
  }
}

TEST_F(ChatRoadTest, AGroupsRoomFollowsItsOwnersChangesAndOnlyMembersTakePart) {
  Person a = person("13800000011"), b = person("13800000012"), c = person("13800000013"), d = person("13800000014");
  for (Person* p : {&a, &b, &c}) ASSERT_TRUE(p->signIn());
  const auto made = call(a.session, "createConversation", {{"user_ids", {b.session.id, c.session.id}}, {"name", "Team"}});
  ASSERT_EQ(made.status, 200) << made.text;
  const std::int64_t id = made.data()["conversation"]["id"];
  const std::string group = "g" + std::to_string(id);

  const auto listed = call(b.session, "getConversations");
  ASSERT_EQ(listed.data()["conversations"].size(), 1u);
  EXPECT_EQ(listed.data()["conversations"][0]["group_id"], group);
  EXPECT_EQ(listed.data()["conversations"][0]["n_members"], 3);
  EXPECT_EQ(listed.data()["conversations"][0]["owner_user"]["id"], a.session.id);

  // Membership checks, as a table: (who, operation, body, error code; "" for success).
  struct Row {
    Person* who;
    const char* operation;
    json body;
    std::string error;
  };
  const json conv = {{"conversation_id", id}};
  const std::vector<Row> rows = {
      {&d, "readConversation", conv, "not_found"},
      {&d, "getConversationUsers", conv, "not_found"},
      {&d, "getAllConversationUserIds", conv, "not_found"},
      {&d, "leaveConversation", conv, "not_found"},
      {&d, "readConversation", {{"group_id", group}}, "not_found"},
      {&c, "updateConversation", {{"conversation_id", id}, {"name", "Mine"}}, "not_allowed"},
      {&c, "addUsersToConversation", {{"conversation_id", id}, {"user_ids", {d.session.id}}}, "not_allowed"},
      {&c, "removeUserFromConversation", {{"conversation_id", id}, {"user_id", b.session.id}}, "not_allowed"},
      {&c, "deleteConversation", conv, "not_allowed"},
      {&a, "leaveConversation", conv, "bad_parameter"},
      {&a, "removeUserFromConversation", {{"conversation_id", id}, {"user_id", a.session.id}}, "bad_parameter"},
      {&a, "updateConversation", {{"conversation_id", id}, {"name", "   "}}, "bad_parameter"},
      {&b, "getAllConversationUserIds", conv, ""},
      {&b, "readConversation", {{"group_id", group}}, ""},
  };
  for (const Row& row : rows) {
    const auto reply = call(row.who->session, row.operation, row.body);
    EXPECT_EQ(reply.errorCode(), row.error) << row.operation << " " << row.body.dump();
  }

  for (Person* p : {&a, &b, &c}) p->client->joinGroup(group);
  // Entering a room is not answered to the caller; a text that reaches everyone shows all are in.
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    if (b.inbox->count("ping") == 0 || c.inbox->count("ping") == 0) sendToGroup(a, group, "ping");
    return b.inbox->count("ping") > 0 && c.inbox->count("ping") > 0;
  })) << prosodyLog();
  const ImMessage* ping = c.inbox->find("ping");
  EXPECT_EQ(ping->chatType, ImChatType::GroupChat);
  EXPECT_EQ(ping->conversationId, group);
  EXPECT_EQ(ping->from, a.imUser);
  EXPECT_FALSE(ping->fromServer);
  // A non-member cannot enter or write.
  d.client->joinGroup(group);
  ASSERT_TRUE(d.signIn());

  ASSERT_EQ(call(a.session, "updateConversation", {{"conversation_id", id}, {"name", " Crew "}}).status, 200);
  EXPECT_EQ(call(b.session, "readConversation", conv).data()["conversation"]["name"], "Crew");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return c.inbox->count("fetch_group") >= 1; }));
  const ImMessage* fetch = c.inbox->find("fetch_group");
  EXPECT_EQ(fetch->bodyType, ImMessageBodyType::Command);
  EXPECT_EQ(fetch->conversationId, group);
  EXPECT_TRUE(fetch->fromServer);

  ASSERT_EQ(call(a.session, "removeUserFromConversation", {{"conversation_id", id}, {"user_id", c.session.id}}).status,
            200);
  EXPECT_EQ(call(c.session, "readConversation", conv).errorCode(), "not_found");
  EXPECT_EQ(call(a.session, "readConversation", conv).data()["conversation"]["n_members"], 2);
  // C's texts no longer reach the room, and the room's no longer reach C: a text sent after
  // C's arrives at B while C's never does.
  sendToGroup(c, group, "from C after removal");
  sendToGroup(d, group, "from D");
  sendToGroup(a, group, "after removal");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->count("after removal") == 1; }));
  EXPECT_EQ(b.inbox->count("from C after removal"), 0);
  EXPECT_EQ(b.inbox->count("from D"), 0);
  EXPECT_EQ(c.inbox->count("after removal"), 0);

  ASSERT_EQ(call(a.session, "deleteConversation", conv).status, 200);
  EXPECT_EQ(call(b.session, "readConversation", conv).errorCode(), "not_found");
  EXPECT_EQ(call(b.session, "getConversations").data()["conversations"].size(), 0u);
}

}  // namespace

namespace {

// The messaging passwords come again from the key after a restart; a lost key makes new
// ones and drops the records of the old, so nothing signs in with a password no longer
// handed out.
TEST(ChatAccountsTest, PasswordsFollowTheKeyAndRecordsKeepNoPassword) {
  servertest::TempFolder folder;
  const std::string dir = folder.path();
  std::string first;
  {
    chat::ChatAccounts accounts(dir, dir + "/data", "localhost");
    ASSERT_TRUE(accounts.open(nullptr));
    first = accounts.password("42").value_or("");
    ASSERT_EQ(first.size(), 32u);
    EXPECT_NE(accounts.password("43"), first);
    std::ifstream in(accounts.recordPath("42"));
    const std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(record.find("stored_key"), std::string::npos);
    EXPECT_EQ(record.find(first), std::string::npos);
  }
  chat::ChatAccounts again(dir, dir + "/data", "localhost");
  ASSERT_TRUE(again.open(nullptr));
  EXPECT_EQ(again.password("42"), first);

  std::filesystem::remove(dir + "/credentials.key");
  chat::ChatAccounts renewed(dir, dir + "/data", "localhost");
  ASSERT_TRUE(renewed.open(nullptr));
  EXPECT_FALSE(std::filesystem::exists(renewed.recordPath("42")));
  EXPECT_NE(renewed.password("42"), first);
  EXPECT_EQ(chat::ChatAccounts::storeEncoded("kwl-server"), "kwl%2dserver");
}

}  // namespace
