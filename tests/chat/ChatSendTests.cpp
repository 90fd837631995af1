// Sending one-to-one texts through the server: the local copy's send state, the request,
// the notification, and a resend that goes through the server again and only when failed.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include <map>

#include "chat/KWLEaseSDK.h"
#include "chat/KWLConversationModel.h"
#include "chat/KWLFollowerSelectTableView.h"
#include "chat/KWLEaseSDKHelper.h"
#include "platform/foundation/UserDefaults.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/LocalImClient.h"
#include "platform/services/SqliteDatabase.h"
#include "tests/network/ApiTestSupport.h"

using foundation::Value;
using kwltest::FakeReply;
using services::ImMessage;
using services::ImMessageStatus;

namespace {

// Fixture for the send, group, block-list and search tests: a signed-in session against fake
// server routes, a local message client kept on disk, and a record of each send notification.
// Sends end asynchronously, so the tests pump the main queue until notes reaches the expected size
// and only then read the stored state.
class ChatSendTest : public kwltest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    signIn("session-1");
    // The database file sits under the fixture's root, where storedStatus opens the same file by
    // path.
    im = std::make_shared<services::LocalImClient>(root.path() + "/im.sqlite", Value::object());
    ASSERT_TRUE(im->initialize({"org#app", "", false}).ok());
    ASSERT_TRUE(im->login("100", "pw").ok());
    // The code under test is not handed a client, so this one is installed as the shared instance,
    // already initialized and logged in, before a test body runs.
    services::ImClient::setShared(im);
    // Payloads are appended in arrival order, so notes[0] belongs to the first finished send and
    // notes[1] to the second. The lambda captures this, which ties the observer's life to the
    // fixture.
    token = foundation::NotificationCenter::defaultCenter().addObserver(
        KWLChatReceiveSendMessageNotification, [this](const foundation::Notification& n) { notes.push_back(n.userInfo()); });
    me.setUserID(100);
    me.setUserName(std::string("Ann"));
    other.setUserID(5);
    other.setUserName(std::string("Bo"));
    // Only the receiver gets an avatar and a follow flag. The sender stays without an avatar, and
    // the first test relies on that for its null entry.
    other.setAvatarURL(std::string("http://a.example/bo.png"));
    other.setIsFollowing(true);
  }
  void TearDown() override {
    // The notification center outlives the fixture, so the observer goes first; left in place, it
    // would write to notes after the fixture is destroyed.
    token->remove();
    services::ImClient::resetShared();
    ApiTest::TearDown();
  }
  // Reads the status from the database through a separate connection, so the tests check what was
  // persisted and not what a message object in memory says. A failed query or an id with no row
  // gives -1.
  int storedStatus(const std::string& id) {
    auto db = services::SqliteDatabase::open(root.path() + "/im.sqlite");
    auto rows = (*db)->query("SELECT status FROM messages WHERE message_id = ?", {id});
    return rows.ok() && !rows->empty() ? static_cast<int>(services::SqliteDatabase::integer(rows->front().front())) : -1;
  }

  std::shared_ptr<services::LocalImClient> im;
  std::shared_ptr<foundation::ObserverToken> token;
  std::vector<Value> notes;
  KWLUser me, other;
};

TEST_F(ChatSendTest, ATextIsKeptDeliveringThenSucceedsOrFailsWithTheServersAnswer) {
  production.route("/api/v4/sendMessage", FakeReply::json(R"({"meta":{},"data":{}})"));
  ImMessage m = KWLEaseSDK::shareInstance().sendChatMessage("hello", me, other, "5");
  // Checked before the queue is pumped, while the send is still waiting for its answer.
  EXPECT_EQ(storedStatus(m.messageId), static_cast<int>(ImMessageStatus::Delivering));
  // A user without an avatar yields a list holding one null, not an empty list. The follow flag
  // set as true on the receiver travels as the number 1.
  EXPECT_EQ(m.ext["from"]["avatar_urls"], Value::array({nullptr}));
  EXPECT_EQ(m.ext["to"]["avatar_urls"], Value::array({"http://a.example/bo.png"}));
  EXPECT_EQ(m.ext["to"]["is_following"], 1);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return notes.size() == 1; }));
  EXPECT_EQ(storedStatus(m.messageId), static_cast<int>(ImMessageStatus::Succeeded));
  // Success is told by the absence of the "error" key, and the failed send below by its presence.
  EXPECT_FALSE(notes[0].contains("error"));
  const auto body = Value::parse(production.requestsTo("/api/v4/sendMessage").at(0).body);
  EXPECT_EQ(body["type"], "one_to_one");
  EXPECT_EQ(body["body"], "hello");
  // The receiver id is passed in as the string "5" but goes out in the request as a number.
  EXPECT_EQ(body["to_user_id"], 5);
  EXPECT_EQ(body["message_id"], m.messageId) << "the relayed text keeps the sender's id";

  // Replaces the route, so the next send meets an HTTP 500. Notes are not cleared between sends,
  // hence the wait for a size of 2 and the look at notes[1].
  production.route("/api/v4/sendMessage", FakeReply::json(R"({"meta":{"error_message":"no"}})", 500));
  ImMessage failed = KWLEaseSDK::shareInstance().sendChatMessage("again", me, other, "5");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return notes.size() == 2; }));
  EXPECT_EQ(storedStatus(failed.messageId), static_cast<int>(ImMessageStatus::Failed));
  EXPECT_TRUE(notes[1].contains("error"));
}

TEST_F(ChatSendTest, OnlyAFailedTextIsSentAgainAndThroughTheServer) {
  production.route("/api/v4/sendMessage", FakeReply::json(R"({"meta":{},"data":{}})"));
  ImMessage m = KWLEaseSDK::shareInstance().sendChatMessage("hello", me, other, "5");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return notes.size() == 1; }));
  // Pending, delivering and delivered messages are not sent twice.
  for (auto status : {ImMessageStatus::Pending, ImMessageStatus::Delivering, ImMessageStatus::Succeeded}) {
    // Each round changes a copy, so m itself keeps its id and content for the real resend below.
    ImMessage copy = m;
    copy.status = status;
    KWLEaseSDK::shareInstance().resendMessage(copy);
  }
  // An empty optional is accepted and sends nothing.
  KWLEaseSDK::shareInstance().resendMessage(std::nullopt);
  // A request that must not happen cannot be waited for, so the queue is drained to let work
  // queued by the four calls run. The single request counted next is the original send.
  kwltest::drainMainQueue();
  EXPECT_EQ(production.requestsTo("/api/v4/sendMessage").size(), 1u);

  // The status lives in two places, this value and the stored row, and both are set to Failed so
  // that they agree before the resend.
  m.status = ImMessageStatus::Failed;
  ASSERT_TRUE(im->updateMessageStatus(m.messageId, ImMessageStatus::Failed).ok());
  KWLEaseSDK::shareInstance().resendMessage(m);
  // The resend puts the same row back to Delivering before the answer comes, just as a first send
  // does.
  EXPECT_EQ(storedStatus(m.messageId), static_cast<int>(ImMessageStatus::Delivering));
  // Two notifications in all: one from the first send and one from this resend. The ignored calls
  // added none.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return notes.size() == 2; }));
  ASSERT_EQ(production.requestsTo("/api/v4/sendMessage").size(), 2u);
  EXPECT_EQ(Value::parse(production.requestsTo("/api/v4/sendMessage")[1].body)["body"], "hello");
  EXPECT_EQ(Value::parse(production.requestsTo("/api/v4/sendMessage")[1].body)["message_id"], m.messageId)
      << "a resend is the same text to the receiver";
  EXPECT_EQ(storedStatus(m.messageId), static_cast<int>(ImMessageStatus::Succeeded));
}

TEST_F(ChatSendTest, TheFirstSignInReadsEveryPageOfGroupsAndAFailedPageReadsAgainNextTime) {
  // Of the three entries only g1 is a group; the "single" conversation and the bare string must be
  // skipped without stopping the read. The next_url leads to the second page.
  const Value page1 = {{"data", {{"conversations", {{{"type", "group"}, {"group_id", "g1"}, {"id", 1}, {"name", "Team"},
                                                     {"owner_user", {{"id", 5}}}, {"avatar_urls", {"a"}}, {"n_members", 3}},
                                                    {{"type", "single"}, {"group_id", "x"}},
                                                    "not a dictionary"}}}},
                       {"meta", {{"next_url", "/api/v4/getConversations?page=2"}}}};
  // A null next_url ends the paging.
  const Value page2 = {{"data", {{"conversations", {{{"type", "followers_group"}, {"group_id", "g2"}, {"id", 2},
                                                     {"name", "Fans"}, {"owner_user", {{"id", 100}}},
                                                     {"avatar_urls", Value::array()}, {"n_members", 40}}}}}},
                       {"meta", {{"next_url", nullptr}}}};
  // The first request carries no page=2 query and gets page1; following its next_url gets page2.
  production.route("/api/v4/getConversations", [&](const kwltest::FakeRequest& r) {
    return FakeReply::json((r.query == "page=2" ? page2 : page1).dump());
  });
  bool listed = false;
  auto listToken = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChatGroupListUpdateNotification, [&](const foundation::Notification&) { listed = true; });
  KWLEaseSDKHelper::shareHelper().asyncGroupFromServer();
  // The notification stands for the whole read: both pages are expected in the client's store once
  // it has been seen.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return listed; }));
  std::map<std::string, Value> ext;
  for (const auto& c : im->conversations()) ext[c.conversationId] = c.ext;
  ASSERT_EQ(ext.size(), 2u);
  // The server's fields are renamed for storage: id 1 becomes conversation_id, name becomes
  // conversation_title, and owner_user.id 5 is flattened to owner_user_id. noDisturb is added as
  // 0. The whole object is compared, so an extra or missing key fails too.
  EXPECT_EQ(ext["g1"], (Value{{"type", "group"}, {"conversation_id", 1}, {"conversation_title", "Team"},
                              {"owner_user_id", 5}, {"avatar_urls", {"a"}}, {"noDisturb", 0}, {"n_members", 3}}));
  EXPECT_EQ(ext["g2"]["type"], "followers_group");
  // Read once per session.
  KWLEaseSDKHelper::shareHelper().asyncGroupFromServer();
  kwltest::drainMainQueue();
  // The two requests are the two pages of the first read; the second call added none.
  EXPECT_EQ(production.requestsTo("/api/v4/getConversations").size(), 2u);

  // A failed first page clears the mark, so the next sign-in reads again.
  foundation::UserDefaults::standard().remove("KWLFetchChatGroup");
  production.route("/api/v4/getConversations", FakeReply::json(R"({"meta":{}})", 500));
  KWLEaseSDKHelper::shareHelper().asyncGroupFromServer();
  // The count is cumulative: two pages from before plus the failed one.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return production.requestsTo("/api/v4/getConversations").size() == 3; }));
  // The request is counted when it reaches the server, which can be before its reply is handled,
  // so the cleared mark needs a wait of its own.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return !foundation::UserDefaults::standard().object("KWLFetchChatGroup"); }));
}

// The block list is the server's, with blocks made on other devices: read page by page after
// a sign-in, it replaces the client's; a failed page changes nothing.
TEST_F(ChatSendTest, TheBlockListIsReadFromTheServerWholeAfterASignIn) {
  // User 9 is on neither server page, so its disappearance shows that the list is replaced and not
  // merged.
  ASSERT_TRUE(im->addUserToBlockList("9", services::ImBlockDirection::Both).ok());  // unblocked elsewhere
  // The id "x" is not a number and must be left out of the resulting list.
  const Value page1 = {{"data", {{"users", {{{"id", 7}}, {{"id", "x"}}}}}},
                       {"meta", {{"next_url", "/api/v4/getMyBlockingUsers?page=2"}}}};
  const Value page2 = {{"data", {{"users", {{{"id", 8}}}}}}, {"meta", {{"next_url", nullptr}}}};
  production.route("/api/v4/getMyBlockingUsers", [&](const kwltest::FakeRequest& r) {
    return FakeReply::json((r.query == "page=2" ? page2 : page1).dump());
  });
  KWLEaseSDKHelper::shareHelper().asyncBlockListFromServer();
  // 7 comes from the first page and 8 from the second; 9 and "x" are gone.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return im->blockList() == std::vector<std::string>{"7", "8"}; }));

  // The first page still succeeds and only the second fails, leaving the read half done.
  production.route("/api/v4/getMyBlockingUsers", [&](const kwltest::FakeRequest& r) {
    return r.query == "page=2" ? FakeReply::json(R"({"meta":{}})", 500) : FakeReply::json(page1.dump());
  });
  KWLEaseSDKHelper::shareHelper().asyncBlockListFromServer();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return production.requestsTo("/api/v4/getMyBlockingUsers").size() == 4; }));
  kwltest::drainMainQueue();
  // Applying the first page by itself would have left only 7, so 8 staying shows that nothing is
  // replaced until the last page has arrived.
  EXPECT_EQ(im->blockList(), (std::vector<std::string>{"7", "8"})) << "a half-read list unblocks nobody";
}

// The picker's search shows only the reply to the newest text: an older text's reply that
// comes later is dropped; and a reply without users still ends the loading.
TEST_F(ChatSendTest, ASearchReplyForAnOlderTextIsDroppedAndEveryReplyEndsTheLoading) {
  // The handler answers by search text: "bo" is held back 400 ms so that its reply lands after the
  // one for "bon", and other texts get data without a users list.
  production.route("/api/v4/searchMyFollowedUsers", [](const kwltest::FakeRequest& r) {
    const auto body = Value::parse(r.body);
    const std::string q = body.value("q", "");
    if (q == "bo") {
      FakeReply slow = FakeReply::json(R"({"data":{"users":[{"id":7,"username":"Bob"}]},"meta":{}})");
      slow.delay = std::chrono::milliseconds(400);
      return slow;
    }
    if (q == "bon") return FakeReply::json(R"({"data":{"users":[{"id":8,"username":"Bonnie"}]},"meta":{}})");
    return FakeReply::json(R"({"data":{},"meta":{}})");
  });
  auto table = KWLFollowerSelectTableView::create({0, 0, 375, 500});
  table->searchFollowers("bo");
  table->searchFollowers("bon");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return table->isSearch() && !table->isLoading(); }));
  ASSERT_EQ(table->searchArray().size(), 1u);
  EXPECT_EQ(table->searchArray()[0]->user->userName(), "Bonnie");
  // The older text's reply arrives later and changes nothing.
  ASSERT_TRUE(production.waitForRequests(2));
  // This wait is meant to time out. Its 1500 ms outlast the 400 ms delay, so the late reply has
  // time to arrive, and a true result would mean that Bob had replaced Bonnie.
  EXPECT_FALSE(kwltest::pumpUntil([&] { return table->searchArray()[0]->user->userName() != "Bonnie"; },
                                  std::chrono::milliseconds(1500)));
  EXPECT_FALSE(table->isLoading());

  table->searchFollowers("none");
  // Loading is already false at this point, so waiting on that flag alone could pass before the
  // third search had gone out.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return production.requestsTo("/api/v4/searchMyFollowedUsers").size() == 3; }));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return !table->isLoading(); }));
  EXPECT_EQ(table->searchArray()[0]->user->userName(), "Bonnie") << "a reply without users leaves the rows";
}

}  // namespace

namespace {

// The group-text and customer-service builders: a group's kind, owner, server id, heads and
// count travel in "extra"; a customer-service text carries the visitor card and, with no
// record of the account, the "直播小助手" card with both relation flags; a message made by
// the client carries its time at once.
TEST_F(ChatSendTest, GroupAndCustomerServiceTextsCarryTheirCards) {
  // Each pair is the stored kind and the type expected in the message: "group" stays as it is,
  // while the unfamiliar "other" is sent as "followers_group".
  for (const auto& [kind, type] : {std::pair{"group", "group"}, std::pair{"followers_group", "followers_group"},
                                   std::pair{"other", "followers_group"}}) {
    services::ImConversation c;
    c.conversationId = "g7";
    c.type = services::ImChatType::GroupChat;
    // These are the keys under which the group read above stores a conversation, so the builder is
    // fed the same shape.
    c.ext = {{"type", kind}, {"conversation_id", 7}, {"owner_user_id", 5}, {"avatar_urls", {"http://a.example/1.png"}},
             {"n_members", 3}, {"conversation_title", "Team"}};
    const KWLConversationModel model(c);
    const Value ext = KWLEaseSDK::groupMessageExtension(me, model, "hi", nullptr);
    EXPECT_EQ(ext["extra"]["type"], type) << kind;
    EXPECT_EQ(ext["extra"]["owner_user_id"], 5);
    EXPECT_EQ(ext["extra"]["conversation_id"], 7);
    EXPECT_EQ(ext["extra"]["avatar_urls"], Value({"http://a.example/1.png"}));
    EXPECT_EQ(ext["extra"]["n_members"], 3);
    EXPECT_EQ(ext["extra"]["from"]["id"], 100);
    EXPECT_EQ(ext["extra"]["show_type"], "text_conversation");
    // The push title joins the sender's name and the text, here "Ann" and "hi".
    EXPECT_EQ(ext["em_apns_ext"]["em_push_title"], "『Ann』发来群消息：hi");
  }
  // With no account given, the receiver card is built from the id "1" alone: it becomes the number
  // 1, with the built-in title, no avatars and both relation flags at 1.
  const Value service = KWLEaseSDK::customerServiceExtension(me, nullptr, "1", "help");
  // The visitor's trueName is the sender's user id as a string, and the display name goes into
  // userNickname.
  EXPECT_EQ(service["weichat"]["visitor"]["trueName"], "100");
  EXPECT_EQ(service["weichat"]["visitor"]["userNickname"], "Ann");
  EXPECT_EQ(service["to"], (Value{{"id", 1}, {"title", "直播小助手"}, {"avatar_urls", Value::array()},
                                  {"is_following", 1}, {"is_followed_by", 1}}));
  EXPECT_EQ(service["kwl_extra"], Value::object());
  // A known account supplies its own name in place of the built-in title.
  const Value withAccount = KWLEaseSDK::customerServiceExtension(me, &other, "5", "help");
  EXPECT_EQ(withAccount["to"]["title"], "Bo");

  const auto sent = KWLEaseSDK::shareInstance().sendCustomerServiceMessage("help", me, nullptr, "1");
  // The queue is not pumped here, so these checks cover the message as returned, before any answer
  // to the send is handled.
  EXPECT_GT(sent.timestampMs, 0) << "shown with its time at once";
  // A customer-service text goes out as a one-to-one chat, unlike the group conversations above.
  EXPECT_EQ(sent.chatType, services::ImChatType::Chat);
  EXPECT_TRUE(sent.ext.contains("weichat"));
}

}  // namespace
