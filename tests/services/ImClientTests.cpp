#include <gtest/gtest.h>

#include <chrono>

#include "platform/foundation/Json.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/LocalImClient.h"
#include "platform/services/SqliteDatabase.h"
#include "tests/support/TestEnvironment.h"

using namespace services;
using foundation::Value;

namespace {
struct RecordingImDelegate : ImClientDelegate {
  int autoLogins = 0, otherDevice = 0, removed = 0;
  std::vector<std::string> received;
  void imClientAutoLoginDidComplete(const std::optional<foundation::Error>& e) override { autoLogins += e ? 0 : 1; }
  void imClientDidLoginFromOtherDevice() override { ++otherDevice; }
  void imClientDidRemoveAccount() override { ++removed; }
  void imClientDidReceiveMessages(const std::vector<ImMessage>& m) override {
    for (const auto& x : m) received.push_back(x.messageId);
  }
};

ImMessage message(std::string id, std::string conversation, std::string from, std::string to, bool read = false) {
  ImMessage m;
  m.messageId = std::move(id);
  m.conversationId = std::move(conversation);
  m.from = std::move(from);
  m.to = std::move(to);
  m.body = "hi";
  m.ext = Value{{"extra", {{"k", 1}}}};
  m.timestampMs = 1700000000000;
  m.isRead = read;
  return m;
}

ImEvent received(std::vector<ImMessage> messages) {
  return ImEvent{ImEventType::MessagesReceived, std::move(messages)};
}

class ImClientTest : public kwltest::FoundationTest {
 protected:
  std::string path() { return dataRoot().path() + "/Library/Messaging/im.sqlite"; }
  std::shared_ptr<LocalImClient> started(const Value& config = Value::object()) {
    auto c = std::make_shared<LocalImClient>(path(), config);
    c->addDelegate(delegate);
    EXPECT_TRUE(c->initialize({"org#app", "push-cert", false}).ok());
    return c;
  }
  std::int64_t scalar(const std::string& sql, const std::vector<SqlValue>& params = {}) {
    auto db = SqliteDatabase::open(path());
    EXPECT_TRUE(db.ok());
    auto rows = (*db)->query(sql, params);
    EXPECT_TRUE(rows.ok());
    return rows.ok() && !rows->empty() ? SqliteDatabase::integer(rows->front().front()) : -1;
  }
  std::shared_ptr<RecordingImDelegate> delegate = std::make_shared<RecordingImDelegate>();
};
}  // namespace

TEST_F(ImClientTest, SignInUnreadCountsAndAutomaticSignInLiveInSqlite) {
  auto im = started();
  ASSERT_TRUE(im->login("alice", "pw").ok());
  EXPECT_TRUE(im->isAutoLogin());
  ASSERT_TRUE(im->bindDeviceToken("tok").ok());

  ASSERT_TRUE(im->deliverEvent(received({message("m1", "bob", "bob", "alice"), message("m2", "bob", "bob", "alice"),
                                         message("m3", "carol", "carol", "alice"),
                                         message("m4", "carol", "alice", "carol"),  // our own: never unread
                                         message("m5", "carol", "carol", "alice", true),
                                         message("m1", "bob", "bob", "alice"),  // duplicate id
                                         message("", "bob", "bob", "alice")}))  // no id: skipped
                  .ok());
  EXPECT_EQ(im->unreadMessagesCount(), 3);
  kwltest::drainMainQueue();
  EXPECT_EQ(delegate->received, (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5"}));

  // What another reader of the file sees.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages WHERE owner = 'alice'"), 5);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM conversations WHERE owner = 'alice'"), 2);
  EXPECT_EQ(scalar("PRAGMA user_version"), LocalImClient::kSchemaVersion);

  auto marked = im->markAllMessagesAsRead("bob");
  ASSERT_TRUE(marked.ok());
  EXPECT_EQ(*marked, 2);
  EXPECT_EQ(im->unreadMessagesCount(), 1);

  // Relaunch: the client comes back signed in, with its count, and says so on the main queue.
  im.reset();
  auto again = started();
  EXPECT_EQ(again->currentUsername(), "alice");
  EXPECT_EQ(again->unreadMessagesCount(), 1);
  EXPECT_EQ(again->boundDeviceToken(), "tok");
  EXPECT_EQ(delegate->autoLogins, 0);
  kwltest::drainMainQueue();
  EXPECT_EQ(delegate->autoLogins, 1);

  ASSERT_TRUE(again->logout(ImDeviceTokenUnbinding::Unbind).ok());
  EXPECT_EQ(again->unreadMessagesCount(), 0);
  again.reset();
  auto third = started();
  EXPECT_FALSE(third->isLoggedIn());
  EXPECT_FALSE(third->boundDeviceToken().has_value());
  ASSERT_TRUE(third->login("alice", "pw").ok());
  EXPECT_EQ(third->unreadMessagesCount(), 1) << "messages stay with their owner across sign-outs";
}

TEST_F(ImClientTest, ACommandIsHandedOnButNeverKeptInAConversationOrCountedUnread) {
  auto im = started();
  ASSERT_TRUE(im->login("alice", "pw").ok());
  ImMessage command = message("c1", "team", "", "alice");
  command.chatType = ImChatType::GroupChat;
  command.bodyType = ImMessageBodyType::Command;
  command.body = "fetch_group";
  command.fromServer = true;
  ASSERT_TRUE(im->deliverEvent(received({command, message("m1", "bob", "bob", "alice")})).ok());
  kwltest::drainMainQueue();
  EXPECT_EQ(delegate->received, (std::vector<std::string>{"c1", "m1"}));
  EXPECT_EQ(im->unreadMessagesCount(), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM conversations WHERE owner = 'alice' AND conversation_id = 'team'"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages WHERE owner = 'alice' AND body_type = 2"), 0);
}

// A group's history handed over again after the chat was deleted here (a room entered
// twice, or a delivery under way while the user deleted) brings back neither the old
// messages nor the conversation; what is written afterwards is kept.
TEST_F(ImClientTest, MessagesDatedBeforeADeletionStayDeleted) {
  auto im = started();
  ASSERT_TRUE(im->login("alice", "pw").ok());
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const auto inGroup = [&](std::string id, std::int64_t at) {
    ImMessage m = message(std::move(id), "team", "bob", "team");
    m.chatType = ImChatType::GroupChat;
    m.timestampMs = at;
    return m;
  };
  ASSERT_TRUE(im->deliverEvent(received({inGroup("old", now - 5000)})).ok());
  ASSERT_TRUE(im->deleteConversation("team").ok());
  ASSERT_TRUE(im->deliverEvent(received({inGroup("old", now - 5000), inGroup("older", now - 9000)})).ok());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM conversations WHERE owner = 'alice' AND conversation_id = 'team'"), 0);
  EXPECT_TRUE(im->loadMessages("team", 10).empty());
  ASSERT_TRUE(im->deliverEvent(received({inGroup("new", now + 60000)})).ok());
  const auto kept = im->loadMessages("team", 10);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.front().messageId, "new");
  kwltest::drainMainQueue();
  EXPECT_EQ(delegate->received, (std::vector<std::string>{"old", "new"}));
}

TEST_F(ImClientTest, LogoutKeepingTheTokenLeavesItBound) {
  auto im = started();
  ASSERT_TRUE(im->login("alice", "pw").ok());
  ASSERT_TRUE(im->bindDeviceToken("tok").ok());
  ASSERT_TRUE(im->logout(ImDeviceTokenUnbinding::Keep).ok());
  EXPECT_FALSE(im->isLoggedIn());
  EXPECT_FALSE(im->isAutoLogin());
  EXPECT_EQ(im->boundDeviceToken(), "tok");
}

TEST_F(ImClientTest, ErrorsComeBackAsValues) {
  const Value config{{"accounts", {{"alice", "right"}, {"a.b", "dotted"}}}};
  auto unstarted = std::make_shared<LocalImClient>(path(), config);
  EXPECT_EQ(unstarted->login("alice", "right").error().code, static_cast<int>(ImErrorCode::NotInitialized));
  EXPECT_EQ(unstarted->initialize({"", "", false}).error().code, static_cast<int>(ImErrorCode::InvalidAppKey));

  auto im = started(config);
  struct Case {
    const char* user;
    const char* password;
    ImErrorCode expected;
  };
  const Case cases[] = {
      {"alice", "", ImErrorCode::InvalidCredentials},
      {"", "right", ImErrorCode::InvalidCredentials},
      {"alice", "wrong", ImErrorCode::AuthenticationFailed},
      {"mallory", "right", ImErrorCode::AuthenticationFailed},
      {"a", "dotted", ImErrorCode::AuthenticationFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    auto s = im->login(c.user, c.password);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, static_cast<int>(c.expected));
    EXPECT_FALSE(im->isLoggedIn());
  }
  EXPECT_EQ(im->setPushNickname("Al").error().code, static_cast<int>(ImErrorCode::NotLoggedIn));
  EXPECT_EQ(im->addUserToBlockList("bob", ImBlockDirection::Both).error().code,
            static_cast<int>(ImErrorCode::NotLoggedIn));
  EXPECT_FALSE(im->deliverEvent(received({message("x", "bob", "bob", "alice")})).ok());

  ASSERT_TRUE(im->login("a.b", "dotted").ok());
  EXPECT_TRUE(im->login("a.b", "dotted").ok()) << "signing in again as the same user is fine";
  EXPECT_EQ(im->login("alice", "right").error().code, static_cast<int>(ImErrorCode::AlreadyLoggedIn));
  EXPECT_EQ(im->currentUsername(), "a.b");
}

TEST_F(ImClientTest, ANewerDatabaseIsRefusedNotDamaged) {
  {
    auto db = SqliteDatabase::open(path());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->setUserVersion(LocalImClient::kSchemaVersion + 1).ok());
  }
  LocalImClient im(path(), Value::object());
  auto s = im.initialize({"org#app", "", false});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, static_cast<int>(ImErrorCode::Database));
  EXPECT_FALSE(im.isInitialized());
  EXPECT_EQ(scalar("PRAGMA user_version"), LocalImClient::kSchemaVersion + 1);
}

TEST_F(ImClientTest, SignInOnAnotherDeviceSignsOutAndTellsTheDelegatesOnTheMainQueue) {
  auto im = started();
  ASSERT_TRUE(im->login("alice", "pw").ok());
  ASSERT_TRUE(im->deliverEvent({ImEventType::LoggedInFromOtherDevice, {}}).ok());
  EXPECT_FALSE(im->isLoggedIn());
  EXPECT_EQ(delegate->otherDevice, 0);
  kwltest::drainMainQueue();
  EXPECT_EQ(delegate->otherDevice, 1);
  im.reset();
  EXPECT_FALSE(started()->isLoggedIn()) << "no automatic sign-in after being pushed out";
}

TEST_F(ImClientTest, NicknameAndBlockListAreKept) {
  auto im = started();
  ASSERT_TRUE(im->login("alice", "pw").ok());
  ASSERT_TRUE(im->setPushNickname("小爱").ok());
  ASSERT_TRUE(im->addUserToBlockList("carol", ImBlockDirection::Both).ok());
  ASSERT_TRUE(im->addUserToBlockList("bob", ImBlockDirection::Incoming).ok());
  EXPECT_FALSE(im->addUserToBlockList("alice", ImBlockDirection::Both).ok()) << "no blocking oneself";
  EXPECT_EQ(im->blockList(), (std::vector<std::string>{"bob", "carol"}));
  ASSERT_TRUE(im->removeUserFromBlockList("bob").ok());
  im.reset();
  auto again = started();
  EXPECT_EQ(again->pushNickname(), "小爱");
  EXPECT_EQ(again->blockList(), (std::vector<std::string>{"carol"}));
  EXPECT_EQ(scalar("SELECT direction FROM blocked_users WHERE username = 'carol'"),
            static_cast<int>(ImBlockDirection::Both));
}

TEST_F(ImClientTest, IgnoredGroupPushesAreKeptPerUserAndSurviveAnUpgrade) {
  {
    // A store of the version before: no table for the groups' pushes yet.
    auto im = started();
    im.reset();
    auto db = SqliteDatabase::open(path());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->exec("DROP TABLE ignored_group_pushes").ok());
    ASSERT_TRUE((*db)->setUserVersion(2).ok());
  }
  auto im = started();
  EXPECT_FALSE(im->ignoreGroupPush("g1", true).ok()) << "nobody signed in";
  ASSERT_TRUE(im->login("alice", "pw").ok());
  ASSERT_TRUE(im->ignoreGroupPush("g1", true).ok());
  ASSERT_TRUE(im->ignoreGroupPush("g1", true).ok()) << "twice is once";
  ASSERT_TRUE(im->ignoreGroupPush("g2", true).ok());
  ASSERT_TRUE(im->ignoreGroupPush("g2", false).ok());
  EXPECT_FALSE(im->ignoreGroupPush("", true).ok());
  EXPECT_TRUE(im->isGroupPushIgnored("g1"));
  EXPECT_FALSE(im->isGroupPushIgnored("g2"));
  im.reset();
  auto again = started();
  EXPECT_TRUE(again->isGroupPushIgnored("g1"));
  ASSERT_TRUE(again->logout(ImDeviceTokenUnbinding::Unbind).ok());
  ASSERT_TRUE(again->login("bob", "pw").ok());
  EXPECT_FALSE(again->isGroupPushIgnored("g1")) << "another user's choice";
}

TEST_F(ImClientTest, AsyncCallsRunOffMainAndAnswerOnMain) {
  auto im = started();
  std::optional<bool> loginOk;
  bool answeredOnMain = false;
  im->loginAsync("alice", "pw", [&](foundation::Status s) {
    loginOk = s.ok();
    answeredOnMain = foundation::RunLoop::isMainThread();
  });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return loginOk.has_value(); }));
  EXPECT_TRUE(*loginOk);
  EXPECT_TRUE(answeredOnMain);

  ASSERT_TRUE(im->deliverEvent(received({message("m1", "bob", "bob", "alice")})).ok());
  std::optional<int> count;
  im->unreadMessagesCountAsync([&](int n) { count = n; });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return count.has_value(); }));
  EXPECT_EQ(*count, 1);

  std::optional<bool> logoutOk;
  im->logoutAsync(ImDeviceTokenUnbinding::Unbind, [&](foundation::Status s) { logoutOk = s.ok(); });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return logoutOk.has_value(); }));
  EXPECT_TRUE(*logoutOk);
  EXPECT_FALSE(im->isLoggedIn());
}

// A message is one sender's in one conversation: another sender's message under the same id
// is kept beside it, not taken for a repeat; a store of the version before keeps its messages.
TEST_F(ImClientTest, OneSendersIdsNeverStandInForAnothersAcrossAnUpgrade) {
  {
    auto im = started();
    ASSERT_TRUE(im->login("alice", "pw").ok());
    ASSERT_TRUE(im->deliverEvent(received({message("kwl-1", "bob", "bob", "alice")})).ok());
    ASSERT_TRUE(kwltest::pumpUntil([&] { return !delegate->received.empty(); }));
    ASSERT_TRUE(im->logout(ImDeviceTokenUnbinding::Keep).ok());
    im.reset();
    // Back to the form of version 3: one id per owner.
    auto db = SqliteDatabase::open(path());
    ASSERT_TRUE((*db)->exec("CREATE TABLE old AS SELECT * FROM messages; DROP TABLE messages; "
                            "CREATE TABLE messages (owner TEXT NOT NULL, message_id TEXT NOT NULL, conversation_id "
                            "TEXT NOT NULL, chat_type INTEGER NOT NULL DEFAULT 0, from_user TEXT NOT NULL, to_user TEXT "
                            "NOT NULL, body_type INTEGER NOT NULL, body TEXT NOT NULL, ext TEXT NOT NULL DEFAULT '{}', "
                            "timestamp_ms INTEGER NOT NULL, status INTEGER NOT NULL DEFAULT 2, is_read INTEGER NOT "
                            "NULL DEFAULT 0, from_server INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (owner, message_id)); "
                            "INSERT INTO messages SELECT * FROM old; DROP TABLE old;")
                    .ok());
    ASSERT_TRUE((*db)->setUserVersion(3).ok());
  }
  auto im = started();
  ASSERT_TRUE(im->login("alice", "pw").ok());
  ASSERT_EQ(im->loadMessages("bob", 10).size(), 1u) << "kept through the upgrade";
  delegate->received.clear();
  ASSERT_TRUE(im->deliverEvent(received({message("kwl-1", "carol", "carol", "alice"),
                                         message("kwl-1", "bob", "bob", "alice")}))
                  .ok());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return !delegate->received.empty(); }));
  EXPECT_EQ(delegate->received, std::vector<std::string>{"kwl-1"}) << "carol's is new, bob's a repeat";
  EXPECT_EQ(im->loadMessages("carol", 10).size(), 1u);
  EXPECT_EQ(im->loadMessages("bob", 10).size(), 1u);
}

// Messages from a blocked user are dropped, one to one and in a group; a user's own claims
// of relation or of a gift are kept only when the server relayed the message.
TEST_F(ImClientTest, BlockedSendersAreDroppedAndOnlyTheServerVouches) {
  auto im = started();
  ASSERT_TRUE(im->login("alice", "pw").ok());
  ASSERT_TRUE(im->addUserToBlockList("mallory", ImBlockDirection::Incoming).ok());
  const Value claims = {{"to", {{"id", 1}, {"is_following", 1}, {"is_followed_by", 1}}},
                        {"show_type", "sponsor_conversation"},
                        {"kwl_extra", {{"sponsor_count", 9999}}}};
  ImMessage blocked = message("b1", "mallory", "mallory", "alice");
  blocked.fromServer = true;
  ImMessage direct = message("d1", "bob", "bob", "alice");
  direct.ext = claims;
  ImMessage relayed = message("r1", "carol", "carol", "alice");
  relayed.ext = claims;
  relayed.fromServer = true;
  ImMessage inGroup = message("g1", "g7", "mallory", "g7");
  inGroup.chatType = ImChatType::GroupChat;
  ImMessage otherInGroup = message("g2", "g7", "bob", "g7");
  otherInGroup.chatType = ImChatType::GroupChat;
  ASSERT_TRUE(im->deliverEvent(received({blocked, direct, relayed, inGroup, otherInGroup})).ok());
  EXPECT_TRUE(im->loadMessages("mallory", 10).empty());
  const auto group = im->loadMessages("g7", 10);
  ASSERT_EQ(group.size(), 1u) << "the blocked member's group text is dropped";
  EXPECT_EQ(group[0].from, "bob");
  const auto bob = im->loadMessages("bob", 10);
  ASSERT_EQ(bob.size(), 1u);
  EXPECT_EQ(bob[0].ext, (Value{{"to", {{"id", 1}}}, {"show_type", "text_conversation"}}));
  const auto carol = im->loadMessages("carol", 10);
  ASSERT_EQ(carol.size(), 1u);
  EXPECT_EQ(carol[0].ext, claims);
}
