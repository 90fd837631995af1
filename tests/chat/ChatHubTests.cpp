// The hub's unread counts: friends, strangers, groups by kind, and recounts that end on the
// newest state.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "chat/KWLEaseSDKHelper.h"
#include "settings/KWLSettingsSwitchCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/LocalImClient.h"
#include "tests/app/AppTestSupport.h"

using foundation::Value;
using services::ImChatType;
using services::ImConversation;
using services::ImMessage;

namespace {

// Leaving out `latest` keeps latestMessage empty, so the counting code sees a chat with no
// message, and so no card, to judge.
ImConversation conversation(ImChatType type, int unread, Value ext = Value::object(), std::optional<ImMessage> latest = {}) {
  ImConversation c;
  c.type = type;
  c.unreadCount = unread;
  c.ext = std::move(ext);
  if (latest) c.latestMessage.push_back(*latest);
  return c;
}

// The sender doubles as the conversation id, as in a one-to-one chat named after the other side.
// Id and time stay unset; a caller that delivers the message to a store fills them in.
ImMessage received(const std::string& from, Value ext) {
  ImMessage m;
  m.from = from;
  m.conversationId = from;
  m.ext = std::move(ext);
  return m;
}

class ChatHubTest : public kwltest::AppTest {};

TEST_F(ChatHubTest, UnreadCountsSplitFriendsFromStrangersAndCountOnlyOrdinaryGroups) {
  // Nobody is signed in: every one-to-one conversation without a believable card is a stranger's.
  const Value friendCard = {{"from", {{"id", 5}}}, {"to", {{"id", 100}, {"is_followed_by", 1}}}};
  // The chat with 4 unread has no latest message to judge, so it counts as normal; the ordinary
  // group adds 5, giving 9. The 6 of the followers_group and the 7 of the group without a type
  // reach neither total, so 13 of the 27 unread are left out.
  const std::vector<ImConversation> list = {
      conversation(ImChatType::Chat, 2, Value::object(), received("5", friendCard)),
      conversation(ImChatType::Chat, 3, Value::object(), received("7", Value::object())),
      conversation(ImChatType::Chat, 4),
      conversation(ImChatType::GroupChat, 5, {{"type", "group"}}),
      conversation(ImChatType::GroupChat, 6, {{"type", "followers_group"}}),
      conversation(ImChatType::GroupChat, 7),
  };
  // Without a signed-in user even a friend's card cannot be matched: 2 + 3 are strangers'.
  EXPECT_EQ(KWLEaseSDKHelper::unreadCounts(list), (Value{{"normalUnread", 4 + 5}, {"strangerUnread", 2 + 3}}));
}

// Thirty messages arrive, each followed by a request to recount. Recounts may merge, so the test
// fixes no exact number of posts, only an upper limit and the final value.
TEST_F(ChatHubTest, RecountsPostTheNewestCounts) {
  auto im = std::make_shared<services::LocalImClient>(dataRoot().path() + "/im.sqlite", Value::object());
  ASSERT_TRUE(im->initialize({"org#app", "", false}).ok());
  ASSERT_TRUE(im->login("100", "pw").ok());
  services::ImClient::setShared(im);
  // Guards `posted`, which the observer fills while the test body polls it, so neither side
  // depends on which thread a post arrives on.
  std::mutex mutex;
  std::vector<Value> posted;
  auto token = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLMessageNumberNotification, [&](const foundation::Notification& n) {
        std::lock_guard lock(mutex);
        posted.push_back(n.userInfo());
      });
  services::ImEvent event{services::ImEventType::MessagesReceived, {}};
  // Each pass replaces the event's message list and gives a new id and a later time (m0 at 1000 up
  // to m29 at 1029), which makes thirty separate messages. They carry no card, so all of them
  // count as a stranger's.
  for (int i = 0; i < 30; ++i) {
    ImMessage m = received("7", Value::object());
    m.messageId = "m" + std::to_string(i);
    m.timestampMs = 1000 + i;
    event.messages = {m};
    ASSERT_TRUE(im->deliverEvent(event).ok());
    KWLEaseSDKHelper::shareHelper().didUnreadMessagesCountChanged();
  }
  // The empty check comes first because back() on an empty vector is undefined.
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    std::lock_guard lock(mutex);
    return !posted.empty() && posted.back()["strangerUnread"] == 30;
  }));
  // Lets any recount still queued post as well; an outdated one landing after the 30 would then be
  // last and fail the check on back().
  kwltest::drainMainQueue();
  {
    std::lock_guard lock(mutex);
    EXPECT_LE(posted.size(), 30u);
    EXPECT_EQ(posted.back(), (Value{{"normalUnread", 0}, {"strangerUnread", 30}}));
  }
  // The observer holds references to `mutex` and `posted`, so it has to go before they leave
  // scope.
  token->remove();
  services::ImClient::resetShared();
}

// Commands are not messages: a group owner's "went live" notice is imported into its
// group's chat (read at once on a no-disturb group), a group refresh leaves nothing behind,
// and the unread count moves only for the notice that is to be seen.
TEST_F(ChatHubTest, ABroadcastNoticeBecomesAGroupMessageAndAGroupRefreshLeavesNoRow) {
  auto im = std::make_shared<services::LocalImClient>(dataRoot().path() + "/im.sqlite", Value::object());
  // The client is shared before the hub starts, so that the hub's start works on this store; login
  // follows because this test never calls initialize itself.
  services::ImClient::setShared(im);
  KWLEaseSDKHelper::shareHelper().chatApplicationDidFinishLaunchingWithOptions(Value::object());
  ASSERT_TRUE(im->login("100", "pw").ok());
  // The two groups differ only in id and noDisturb, so any difference in the read state of their
  // notices comes from that flag.
  for (const auto& [id, noDisturb] : {std::pair{"open", 0}, std::pair{"quiet", 1}}) {
    ASSERT_TRUE(im->saveConversationExt(id, ImChatType::GroupChat,
                                        {{"type", "group"}, {"conversation_id", id}, {"owner_user_id", 5},
                                         {"avatar_urls", Value::array()}, {"noDisturb", noDisturb}})
                    .ok());
  }
  // The action name travels in the body. Only show_broadcast gets a payload, and its user id 5
  // equals the owner_user_id saved for both groups, which makes it the owner's notice.
  const auto command = [](const std::string& id, const std::string& group, const std::string& action) {
    ImMessage m;
    m.messageId = id;
    m.conversationId = group;
    m.chatType = ImChatType::GroupChat;
    m.from = "system";
    m.bodyType = services::ImMessageBodyType::Command;
    m.body = action;
    m.fromServer = true;
    m.timestampMs = 1000;
    if (action == "show_broadcast") m.ext = {{"broadcast", {{"id", 77}}}, {"user", {{"id", 5}}}};
    return m;
  };
  ASSERT_TRUE(im->deliverEvent({services::ImEventType::MessagesReceived,
                                {command("n1", "open", "show_broadcast"), command("n2", "quiet", "show_broadcast"),
                                 command("f1", "open", "fetch_group")}})
                  .ok());
  kwltest::drainMainQueue();
  const auto open = im->loadMessages("open", 10);
  ASSERT_EQ(open.size(), 1u) << "the notice, and no row for the refresh";
  // The imported message keeps the command's own id.
  EXPECT_EQ(open[0].messageId, "n1");
  EXPECT_FALSE(open[0].isRead);
  const auto quiet = im->loadMessages("quiet", 10);
  ASSERT_EQ(quiet.size(), 1u);
  EXPECT_TRUE(quiet[0].isRead) << "a no-disturb group's notice is read at once";
  // Of three commands one counts: n1 is unread, n2 was read on import and f1 left no row.
  EXPECT_EQ(im->unreadMessagesCount(), 1);
  services::ImClient::resetShared();
}

// A message of a group on no-disturb is read on arrival: the notification says so and the
// counts do not move; an open group's message stays unread. A group without an extension
// takes the message's own group data first.
TEST_F(ChatHubTest, AMutedGroupsMessagesAreReadOnArrivalAndRaiseNoCount) {
  auto im = std::make_shared<services::LocalImClient>(dataRoot().path() + "/im.sqlite", Value::object());
  services::ImClient::setShared(im);
  KWLEaseSDKHelper::shareHelper().chatApplicationDidFinishLaunchingWithOptions(Value::object());
  ASSERT_TRUE(im->login("100", "pw").ok());
  // Only "quiet" has a saved extension. "open" and "new" are unknown to the store until their
  // first message arrives.
  ASSERT_TRUE(im->saveConversationExt("quiet", ImChatType::GroupChat,
                                      {{"type", "group"}, {"conversation_id", 8}, {"owner_user_id", 5},
                                       {"avatar_urls", Value::array()}, {"noDisturb", 1}})
                  .ok());
  std::vector<Value> notes;
  auto token = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChatReceiveMessageNotification, [&](const foundation::Notification& n) { notes.push_back(n.userInfo()); });
  const auto text = [](const std::string& id, const std::string& group, Value extra) {
    ImMessage m;
    m.messageId = id;
    m.conversationId = group;
    m.chatType = ImChatType::GroupChat;
    m.from = "5";
    m.to = group;
    m.body = "hello " + id;
    m.timestampMs = 1000;
    m.ext = {{"extra", std::move(extra)}};
    return m;
  };
  // Here the flag is no_disturb inside member_settings_json, not the noDisturb of a saved
  // extension, so n1 tests the path that reads the group data out of the message.
  const Value mutedExtra = {{"type", "group"}, {"conversation_id", 9}, {"owner_user_id", 5},
                            {"avatar_urls", Value::array()}, {"member_settings_json", {{"no_disturb", 1}}}};
  // One batch covers three cases: q1 is muted by the saved extension, n1 by its own data, and o1
  // by neither.
  ASSERT_TRUE(im->deliverEvent({services::ImEventType::MessagesReceived,
                                {text("q1", "quiet", {{"type", "group"}}), text("o1", "open", {{"type", "group"}}),
                                 text("n1", "new", mutedExtra)}})
                  .ok());
  kwltest::drainMainQueue();
  token->remove();
  // Keyed by message id, so the order in which the notifications came does not matter.
  std::map<std::string, int> read;
  for (const auto& n : notes) read[n["message"]["message_id"].get<std::string>()] = n["read"].get<int>();
  EXPECT_EQ(read, (std::map<std::string, int>{{"n1", 1}, {"o1", 0}, {"q1", 1}}));
  EXPECT_TRUE(im->loadMessages("quiet", 10).at(0).isRead);
  EXPECT_TRUE(im->loadMessages("new", 10).at(0).isRead) << "the message's own no-disturb is taken";
  EXPECT_FALSE(im->loadMessages("open", 10).at(0).isRead);
  EXPECT_EQ(im->unreadMessagesCount(), 1);
  services::ImClient::resetShared();
}

}  // namespace

namespace {

// The settings' night switch, once the hub started, sets the pushes' window 23 to 8 (kept
// across a restart of the client) and clears it again.
TEST_F(ChatHubTest, TheNightSwitchSetsAndClearsThePushWindow) {
  // Kept in a variable because a second client opens the same file below.
  const std::string path = dataRoot().path() + "/im.sqlite";
  auto im = std::make_shared<services::LocalImClient>(path, Value::object());
  services::ImClient::setShared(im);
  KWLEaseSDKHelper::shareHelper().chatApplicationDidFinishLaunchingWithOptions(Value::object());
  ASSERT_TRUE(im->isInitialized());
  ASSERT_TRUE(im->login("100", "pw").ok());
  // The hub's start must have installed this callback; checking first avoids calling an empty one.
  ASSERT_TRUE(KWLMessagingPushSettings::installed().apnsNodisturb);
  KWLMessagingPushSettings::installed().apnsNodisturb(true);
  EXPECT_EQ(im->pushNoDisturb(), (services::ImNoDisturbWindow{23, 8}));
  {
    // This client never logs in or sets a window, so the value it reports can only come from the
    // stored file.
    auto again = std::make_shared<services::LocalImClient>(path, Value::object());
    ASSERT_TRUE(again->initialize({"org#app", "", false}).ok());
    EXPECT_EQ(again->pushNoDisturb(), (services::ImNoDisturbWindow{23, 8}));
  }
  KWLMessagingPushSettings::installed().apnsNodisturb(false);
  EXPECT_EQ(im->pushNoDisturb(), std::nullopt);
  // An end hour of 24 is refused, while the 23 to 8 window, which runs past midnight, was
  // accepted.
  EXPECT_FALSE(im->setPushNoDisturb(services::ImNoDisturbWindow{23, 24}).ok());
  // Replaces the callbacks installed by the hub with empty settings, so they do not outlast this
  // test's client.
  KWLMessagingPushSettings::install({});
  services::ImClient::resetShared();
}

}  // namespace
