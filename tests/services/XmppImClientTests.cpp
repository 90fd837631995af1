// The messaging client against a real Prosody server on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "platform/foundation/Json.h"

#include "platform/services/SqliteDatabase.h"
#include "platform/services/XmppImClient.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XmppServer.h"

using namespace services;
using foundation::Value;

namespace {

// A bound for the messaging server's answers, generous for a busy machine.
constexpr auto kArrival = std::chrono::seconds(30);

struct Inbox : ImClientDelegate {
  std::vector<ImMessage> messages;
  int otherDevice = 0;
  void imClientDidReceiveMessages(const std::vector<ImMessage>& m) override {
    messages.insert(messages.end(), m.begin(), m.end());
  }
  void imClientDidLoginFromOtherDevice() override { ++otherDevice; }
};

class XmppImClientTest : public kwltest::FoundationTest {
 protected:
  void SetUp() override {
    if (!kwltest::XmppServer::available()) KWL_SKIP_WITHOUT_PEER("prosody is not installed");
    ASSERT_TRUE(server.start()) << server.log();
    ASSERT_TRUE(server.registerUser("1001", "pw-a"));
    ASSERT_TRUE(server.registerUser("1002", "pw-b"));
  }

  struct Peer {
    std::shared_ptr<XmppImClient> client;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
  };
  Peer peer(const std::string& name) {
    Peer p;
    p.client = std::make_shared<XmppImClient>(dataRoot().path() + "/" + name + ".sqlite",
                                              *foundation::parseJson(server.clientConfiguration()));
    p.client->addDelegate(p.inbox);
    EXPECT_TRUE(p.client->initialize({"org#app", "", false}).ok());
    return p;
  }
  static ImMessage text(const std::string& to, const std::string& body, Value ext = Value::object()) {
    ImMessage m;
    m.to = to;
    m.body = body;
    m.ext = std::move(ext);
    return m;
  }
  // Sends and waits for the completion; returns the message as it ended.
  ImMessage sendAndWait(XmppImClient& client, ImMessage m) {
    std::optional<ImMessage> done;
    client.sendMessage(std::move(m), [&](const ImMessage& sent, const std::optional<foundation::Error>&) { done = sent; });
    EXPECT_TRUE(kwltest::pumpUntil([&] { return done.has_value(); }, kArrival));
    return done.value_or(ImMessage{});
  }
  std::int64_t storedStatus(const std::string& file, const std::string& id) {
    auto db = SqliteDatabase::open(dataRoot().path() + "/" + file + ".sqlite");
    auto rows = (*db)->query("SELECT status FROM messages WHERE message_id = ?", {id});
    return rows.ok() && !rows->empty() ? SqliteDatabase::integer(rows->front().front()) : -1;
  }

  kwltest::XmppServer server;
};

TEST_F(XmppImClientTest, OneUsersTextReachesTheOtherWithItsExtensionWhole) {
  Peer a = peer("a"), b = peer("b");
  ASSERT_TRUE(a.client->login("1001", "pw-a").ok());
  ASSERT_TRUE(b.client->login("1002", "pw-b").ok());
  const Value ext = {{"from", {{"id", 1001}, {"title", "Ann <&> \"A\""}}}, {"show_type", "text_conversation"},
                     {"n", {1, 2.5, nullptr}}};
  ImMessage sent = sendAndWait(*a.client, text("1002", "你好 <b>&amp;", ext));
  EXPECT_EQ(sent.status, ImMessageStatus::Succeeded);
  EXPECT_EQ(storedStatus("a", sent.messageId), static_cast<int>(ImMessageStatus::Succeeded));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return !b.inbox->messages.empty(); }, kArrival));
  const ImMessage& got = b.inbox->messages.front();
  EXPECT_EQ(got.messageId, sent.messageId);
  EXPECT_EQ(got.body, "你好 <b>&amp;");
  EXPECT_EQ(got.ext, ext);
  EXPECT_EQ(got.from, "1001");
  EXPECT_EQ(got.conversationId, "1001");
  EXPECT_EQ(got.chatType, ImChatType::Chat);
  EXPECT_FALSE(got.fromServer);
  EXPECT_EQ(b.client->unreadMessagesCount(), 1);

  // Commands come from the messaging server alone: one a user writes is dropped, while the
  // text written after it arrives.
  ImMessage command = text("1001", "fetch_group");
  command.bodyType = ImMessageBodyType::Command;
  sendAndWait(*b.client, command);
  sendAndWait(*b.client, text("1001", "after the command"));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return !a.inbox->messages.empty(); }, kArrival));
  ASSERT_EQ(a.inbox->messages.size(), 1u);
  EXPECT_EQ(a.inbox->messages.front().body, "after the command");
}

TEST_F(XmppImClientTest, AMessageToAnOfflineUserArrivesOnceWhenTheySignIn) {
  Peer a = peer("a");
  ASSERT_TRUE(a.client->login("1001", "pw-a").ok());
  ImMessage sent = sendAndWait(*a.client, text("1002", "are you there?"));
  ASSERT_EQ(sent.status, ImMessageStatus::Succeeded);

  Peer b = peer("b");
  ASSERT_TRUE(b.client->login("1002", "pw-b").ok());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return !b.inbox->messages.empty(); }, kArrival));
  EXPECT_EQ(b.inbox->messages.front().body, "are you there?");
  EXPECT_GT(b.inbox->messages.front().timestampMs, 0);
  // Signing out and in again hands over nothing twice.
  ASSERT_TRUE(b.client->logout(ImDeviceTokenUnbinding::Keep).ok());
  ASSERT_TRUE(b.client->login("1002", "pw-b").ok());
  sendAndWait(*a.client, text("1002", "second"));
  // What waited offline comes before anything sent later, so a second copy would show here.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->messages.size() >= 2; }, kArrival));
  ASSERT_EQ(b.inbox->messages.size(), 2u);
  EXPECT_EQ(b.inbox->messages[1].body, "second");
}

TEST_F(XmppImClientTest, WhatTheServerHandsOverWhileTheStoreOpensWaitsForIt) {
  Peer a = peer("a"), b = peer("b");
  ASSERT_TRUE(a.client->login("1001", "pw-a").ok());
  // B's store is busy, so its session opens well after the server accepted its connection.
  auto busy = SqliteDatabase::open(dataRoot().path() + "/b.sqlite");
  ASSERT_TRUE(busy.ok());
  ASSERT_TRUE((*busy)->run("BEGIN IMMEDIATE").ok());
  auto signIn = std::async(std::launch::async, [&] { return b.client->login("1002", "pw-b"); });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.client->isConnected(); }, kArrival));
  sendAndWait(*a.client, text("1002", "while your store opens"));
  // The server keeps the text for B instead of handing it to a client that cannot keep it
  // yet (B announces no presence before its session is open). The bound stays under the
  // two seconds after which B's sign-in gives up on a busy store.
  const auto waitingOffline = [&] {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(server.folder() + "/data", error), end; it != end;
         it.increment(error)) {
      if (it->path().parent_path().filename() == "offline" && it->path().stem() == "1002") return true;
    }
    return false;
  };
  EXPECT_TRUE(kwltest::pumpUntil(waitingOffline, std::chrono::milliseconds(1500)));
  ASSERT_TRUE((*busy)->run("ROLLBACK").ok());
  ASSERT_TRUE(signIn.get().ok());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return !b.inbox->messages.empty(); }, kArrival));
  EXPECT_EQ(b.inbox->messages.front().body, "while your store opens");
}

TEST_F(XmppImClientTest, SignInFailsForAWrongPasswordAnUnknownUserOrNoServer) {
  Peer a = peer("a");
  auto wrong = a.client->login("1001", "nope");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().code, static_cast<int>(ImErrorCode::AuthenticationFailed));
  EXPECT_FALSE(a.client->isLoggedIn());
  EXPECT_FALSE(a.client->login("9999", "pw").ok());
  // The right password still works after the failures.
  const auto right = a.client->login("1001", "pw-a");
  EXPECT_TRUE(right.ok()) << right.error().message << "\n" << server.log();
  EXPECT_TRUE(a.client->isLoggedIn());
  // A client that finds the user in its store at start is not signed in until it signs in.
  Peer restarted = peer("a");
  EXPECT_EQ(restarted.client->currentUsername(), "1001");
  EXPECT_FALSE(restarted.client->isLoggedIn());
  // A recipient that names a whole address is refused.
  for (const char* to : {"1002@elsewhere.example", "1002/other", ""}) {
    EXPECT_EQ(sendAndWait(*a.client, text(to, "x")).status, ImMessageStatus::Failed) << to;
  }
  ASSERT_TRUE(a.client->logout(ImDeviceTokenUnbinding::Keep).ok());
  server.stop();
  EXPECT_FALSE(a.client->login("1001", "pw-a").ok());
  // A send while signed out fails at once and says so.
  ImMessage failed = sendAndWait(*a.client, text("1002", "x"));
  EXPECT_EQ(failed.status, ImMessageStatus::Failed);
}

// A test server whose port another process took between the pick and its start (as under a
// whole parallel test run) is not fooled by the other's listener: it moves to another port,
// and a sign-in there reaches the accounts it made.
class XmppServerTest : public kwltest::FoundationTest {};

TEST_F(XmppServerTest, AServerWhosePortWasTakenMovesToAnotherAndSignsItsOwnUsersIn) {
  if (!kwltest::XmppServer::available()) KWL_SKIP_WITHOUT_PEER("prosody is not installed");
  kwltest::XmppServer server;
  const int picked = server.port();
  const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(picked));
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(other, 16), 0);
  ASSERT_TRUE(server.start()) << server.log();
  EXPECT_NE(server.port(), picked);
  ASSERT_TRUE(server.registerUser("1001", "pw-a"));
  auto client = std::make_shared<XmppImClient>(dataRoot().path() + "/a.sqlite",
                                               *foundation::parseJson(server.clientConfiguration()));
  ASSERT_TRUE(client->initialize({"org#app", "", false}).ok());
  const auto signedIn = client->login("1001", "pw-a");
  EXPECT_TRUE(signedIn.ok()) << signedIn.error().message;
  close(other);
}

TEST_F(XmppImClientTest, TheConnectionComesBackAfterTheServerRestarts) {
  Peer a = peer("a"), b = peer("b");
  ASSERT_TRUE(a.client->login("1001", "pw-a").ok());
  ASSERT_TRUE(b.client->login("1002", "pw-b").ok());
  server.stop();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return !a.client->isConnected(); }, kArrival));
  // Sends while the connection is down fail, and are marked so in the store.
  ImMessage failed = sendAndWait(*a.client, text("1002", "lost"));
  EXPECT_EQ(failed.status, ImMessageStatus::Failed);
  EXPECT_EQ(storedStatus("a", failed.messageId), static_cast<int>(ImMessageStatus::Failed));
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return a.client->isConnected() && b.client->isConnected(); },
                                 std::chrono::seconds(20)));
  EXPECT_GE(a.client->reconnectCount(), 1);
  EXPECT_TRUE(a.client->isLoggedIn());
  sendAndWait(*a.client, text("1002", "back"));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return !b.inbox->messages.empty(); }, kArrival));
  EXPECT_EQ(b.inbox->messages.back().body, "back");
}

TEST_F(XmppImClientTest, ASecondSignInOfTheSameAccountSignsTheFirstOut) {
  Peer a = peer("a"), other = peer("a2");
  ASSERT_TRUE(a.client->login("1001", "pw-a").ok());
  ASSERT_TRUE(other.client->login("1001", "pw-a").ok());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return a.inbox->otherDevice == 1; }, kArrival));
  EXPECT_FALSE(a.client->isLoggedIn());
  EXPECT_TRUE(other.client->isLoggedIn());
}

// A one-to-one text through this client counts as sent only on the server's answer: one to a
// user who does not exist, or one the server never answered before it died, is failed.
TEST_F(XmppImClientTest, ADirectTextIsSentOnlyOnTheServersAnswer) {
  Peer a = peer("a"), b = peer("b");
  ASSERT_TRUE(a.client->login("1001", "pw-a").ok());
  ASSERT_TRUE(b.client->login("1002", "pw-b").ok());
  EXPECT_EQ(sendAndWait(*a.client, text("1002", "taken")).status, ImMessageStatus::Succeeded);
  const ImMessage nobody = sendAndWait(*a.client, text("100000", "to nobody"));
  EXPECT_EQ(nobody.status, ImMessageStatus::Failed);
  EXPECT_EQ(storedStatus("a", nobody.messageId), static_cast<int>(ImMessageStatus::Failed));

  // The server stops answering with the text written, then dies.
  std::ifstream pidFile(server.folder() + "/prosody.pid");
  pid_t pid = 0;
  ASSERT_TRUE(pidFile >> pid) << "prosody writes its pid";
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  std::optional<ImMessage> done;
  a.client->sendMessage(text("1002", "never answered"),
                        [&](const ImMessage& sent, const std::optional<foundation::Error>&) { done = sent; });
  EXPECT_FALSE(done.has_value());
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return done.has_value(); }, kArrival));
  EXPECT_EQ(done->status, ImMessageStatus::Failed);
  EXPECT_EQ(storedStatus("a", done->messageId), static_cast<int>(ImMessageStatus::Failed));
}

// What receivers would drop is refused at sending: a text of more than 2000 characters
// (counted as characters, not bytes) fails with a reason and reaches nobody.
TEST_F(XmppImClientTest, ATextLongerThanReceiversKeepIsRefusedAtSending) {
  Peer a = peer("a"), b = peer("b");
  ASSERT_TRUE(a.client->login("1001", "pw-a").ok());
  ASSERT_TRUE(b.client->login("1002", "pw-b").ok());
  std::string longest;
  for (int i = 0; i < 2000; ++i) longest += "长";
  std::optional<foundation::Error> why;
  ImMessage tooLong;
  a.client->sendMessage(text("1002", longest + "x"), [&](const ImMessage& sent, const std::optional<foundation::Error>& e) {
    tooLong = sent;
    why = e.value_or(foundation::Error{});
  });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return why.has_value(); }, kArrival));
  EXPECT_EQ(tooLong.status, ImMessageStatus::Failed);
  EXPECT_NE(why->message.find("2000"), std::string::npos) << why->message;
  EXPECT_EQ(sendAndWait(*a.client, text("1002", longest)).status, ImMessageStatus::Succeeded);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return !b.inbox->messages.empty(); }, kArrival));
  ASSERT_EQ(b.inbox->messages.size(), 1u);
  EXPECT_TRUE(b.inbox->messages.front().body == longest) << "the longest text arrives whole";
}

// A text the server delivered to a connection that never kept it (a connection that died, or
// another device of the user) reaches the user's client at its next connection, from the
// user's own archive, once.
TEST_F(XmppImClientTest, ATextDeliveredToAConnectionThatLostItComesFromTheArchive) {
  Peer a = peer("a"), elsewhere = peer("b-elsewhere");
  ASSERT_TRUE(a.client->login("1001", "pw-a").ok());
  ASSERT_TRUE(elsewhere.client->login("1002", "pw-b").ok());
  ASSERT_EQ(sendAndWait(*a.client, text("1002", "delivered once")).status, ImMessageStatus::Succeeded);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return !elsewhere.inbox->messages.empty(); }, kArrival));
  ASSERT_TRUE(elsewhere.client->logout(ImDeviceTokenUnbinding::Keep).ok());

  Peer b = peer("b");
  ASSERT_TRUE(b.client->login("1002", "pw-b").ok());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return !b.inbox->messages.empty(); }, kArrival));
  EXPECT_EQ(b.inbox->messages.front().body, "delivered once");
  EXPECT_EQ(b.inbox->messages.front().from, "1001");
  // Asked again at the next connection, from where the last one ended: nothing twice, and what
  // came since arrives.
  ASSERT_TRUE(b.client->logout(ImDeviceTokenUnbinding::Keep).ok());
  ASSERT_TRUE(b.client->login("1002", "pw-b").ok());
  sendAndWait(*a.client, text("1002", "next"));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->messages.size() >= 2; }, kArrival));
  ASSERT_EQ(b.inbox->messages.size(), 2u);
  EXPECT_EQ(b.inbox->messages[1].body, "next");
  EXPECT_EQ(b.client->loadMessages("1001", 10).size(), 2u);
}

}  // namespace
