// The chat message and conversation extension readers, with forged senders.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "chat/KWLCVSExtension.h"
#include "chat/KWLChatMessageModel.h"
#include "chat/KWLGroupMemberCards.h"
#include "chat/KWLMessageExtension.h"
#include "tests/app/AppTestSupport.h"

using foundation::Value;
using services::ImChatType;
using services::ImMessage;
using services::ImMessageBodyType;

namespace {

constexpr std::int64_t kMe = 100;

ImMessage message(ImChatType chat, std::string conversation, std::string from, Value ext,
                  ImMessageBodyType body = ImMessageBodyType::Text, std::string text = "hi") {
  ImMessage m;
  m.chatType = chat;
  m.conversationId = std::move(conversation);
  m.from = std::move(from);
  m.ext = std::move(ext);
  m.bodyType = body;
  m.body = std::move(text);
  return m;
}

KWLMessageContext context(std::optional<std::int64_t> owner = std::nullopt) {
  KWLMessageContext c;
  c.currentUserID = kMe;
  c.customerServiceID = "9";
  c.groupOwnerID = owner;
  return c;
}

class ChatExtensionTest : public kwltest::AppTest {};

TEST_F(ChatExtensionTest, ChatKindsAndTheStrangerTestBelieveOnlyTheRealSender) {
  struct Row {
    const char* what;
    ImMessage m;
    int chatType;
  };
  const Value friendTo = {{"id", kMe}, {"is_followed_by", 1}};
  const std::vector<Row> rows = {
      {"customer service, whatever the extension", message(ImChatType::Chat, "9", "9", Value::object()), 4},
      {"no extension", message(ImChatType::Chat, "5", "5", Value::object()), 2},
      {"customer-service card", message(ImChatType::Chat, "5", "5", {{"weichat", {{"visitor", {}}}}}), 3},
      {"sent, following", message(ImChatType::Chat, "5", "100", {{"from", {{"id", kMe}}}, {"to", {{"id", 5}, {"is_following", 1}}}}), 3},
      {"sent, not following", message(ImChatType::Chat, "5", "100", {{"from", {{"id", kMe}}}, {"to", {{"id", 5}, {"is_following", 0}}}}), 2},
      {"received, followed", message(ImChatType::Chat, "5", "5", {{"from", {{"id", 5}}}, {"to", friendTo}}), 3},
      {"received, flag missing", message(ImChatType::Chat, "5", "5", {{"from", {{"id", 5}}}, {"to", {{"id", kMe}}}}), 2},
      {"forged card of a friend", message(ImChatType::Chat, "7", "7", {{"from", {{"id", 5}}}, {"to", friendTo}}), 2},
      {"forged card of the user", message(ImChatType::Chat, "7", "7", {{"from", {{"id", kMe}}}, {"to", {{"id", 7}, {"is_following", 1}}}}), 2},
      {"card id as text", message(ImChatType::Chat, "5", "5", {{"from", {{"id", "5"}}}, {"to", friendTo}}), 2},
      {"group", message(ImChatType::GroupChat, "g1", "5", {{"extra", {{"type", "group"}}}}), 0},
      {"group without type", message(ImChatType::GroupChat, "g1", "5", {{"extra", Value::object()}}), 1},
      {"follower group", message(ImChatType::GroupChat, "g1", "5", {{"extra", {{"type", "followers_group"}}}}), 1},
      {"group command", message(ImChatType::GroupChat, "g1", "system", {{"type", "group"}}, ImMessageBodyType::Command), 0},
      {"chat room", message(ImChatType::ChatRoom, "r", "5", Value::object()), 3},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(KWLMessageExtension::kwlChatType(row.m, context()), row.chatType) << row.what;
  }
  EXPECT_TRUE(KWLMessageExtension::isSenderVerified(rows[5].m));
  EXPECT_FALSE(KWLMessageExtension::isSenderVerified(rows[7].m));
  EXPECT_EQ(KWLMessageExtension::fromUserID(rows[7].m), 5);
  EXPECT_EQ(KWLMessageExtension::toUserID(rows[5].m), kMe);
  EXPECT_EQ(KWLMessageExtension::fromUserID(rows[9].m), std::nullopt);
}

TEST_F(ChatExtensionTest, BodyKindsListTextsAndLinksTrustOnlyTheServerOrTheOwner) {
  struct Row {
    const char* what;
    ImMessage m;
    bool fromServer;
    std::optional<std::int64_t> owner;
    int bodyType;
    std::string text;
    std::optional<std::string> link;
  };
  const Value broadcast = {{"broadcast", {{"id", 77}}}, {"user", {{"id", 5}}}};
  const auto link = [](const char* url) { return Value{{"show_type", "click_url"}, {"kwl_extra", {{"url", url}}}}; };
  const auto cmd = ImMessageBodyType::Command;
  const std::vector<Row> rows = {
      {"text", message(ImChatType::Chat, "5", "5", Value::object()), false, {}, 1, "hi", {}},
      {"gift", message(ImChatType::Chat, "5", "5", {{"show_type", "sponsor_conversation"}}), false, {}, 2, "hi", {}},
      {"link from the server", message(ImChatType::Chat, "system", "system", link("https://a.example/x")), true, {}, 4, "hi", "https://a.example/x"},
      {"app link from the server", message(ImChatType::Chat, "system", "system", link("kwl://room/1")), true, {}, 4, "hi", "kwl://room/1"},
      {"link from a user", message(ImChatType::Chat, "5", "5", link("https://a.example/x")), false, {}, 1, "hi", {}},
      {"script link from the server", message(ImChatType::Chat, "system", "system", link("javascript:alert(1)")), true, {}, 1, "hi", {}},
      {"file link from the server", message(ImChatType::Chat, "system", "system", link("file:///etc/passwd")), true, {}, 1, "hi", {}},
      {"notice from the server", message(ImChatType::GroupChat, "g1", "system", broadcast, cmd, "show_broadcast"), true, 5, 3, "群主开播了", {}},
      {"notice from the owner", message(ImChatType::GroupChat, "g1", "5", broadcast, cmd, "show_broadcast"), false, 5, 3, "群主开播了", {}},
      {"notice forged by a member", message(ImChatType::GroupChat, "g1", "6", broadcast, cmd, "show_broadcast"), false, 5, 5, "", {}},
      {"notice without broadcast", message(ImChatType::GroupChat, "g1", "system", Value::object(), cmd, "show_broadcast"), true, 5, 5, "", {}},
      {"group text: the server's name", message(ImChatType::GroupChat, "g1", "5", {{"extra", {{"from", {{"id", 5}, {"title", "Anne"}}}}}}), false, 5, 1, "Ann：hi", {}},
      {"group text with another's card", message(ImChatType::GroupChat, "g1", "6", {{"extra", {{"from", {{"id", 5}, {"title", "Ann"}}}}}}), false, 5, 1, "Bert：hi", {}},
      {"group text, own id with another's name", message(ImChatType::GroupChat, "g1", "6", {{"extra", {{"from", {{"id", 6}, {"title", "Ann"}}}}}}), false, 5, 1, "Bert：hi", {}},
      {"group text of a sender not listed", message(ImChatType::GroupChat, "g1", "7", {{"extra", {{"from", {{"id", 7}, {"title", "Ann"}}}}}}), false, 5, 1, "hi", {}},
      {"group gift card of a member", message(ImChatType::GroupChat, "g1", "6", {{"extra", {{"show_type", "sponsor_conversation"}}}}), false, 5, 1, "Bert：hi", {}},
      {"group gift card of the server", message(ImChatType::GroupChat, "g1", "system", {{"extra", {{"show_type", "sponsor_conversation"}}}}), true, 5, 2, "hi", {}},
  };
  KWLGroupMemberCards::shareInstance().setCards("g1", {{5, {"Ann", "http://a.example/ann.png"}}, {6, {"Bert", std::nullopt}}});
  for (Row row : rows) {
    row.m.fromServer = row.fromServer;
    const auto c = context(row.owner);
    EXPECT_EQ(KWLMessageExtension::kwlBodyType(row.m, c), row.bodyType) << row.what;
    EXPECT_EQ(KWLMessageExtension::kwlBodyText(row.m, c), row.text) << row.what;
    EXPECT_EQ(KWLMessageExtension::linkURL(row.m, c), row.link) << row.what;
  }
}

// A row's sender: in a group, the server's member data for the real sender, whatever the
// message claims; the customer-service account's own name and picture, never its message's.
TEST_F(ChatExtensionTest, ARowsSenderIsTheServersWordNotTheMessages) {
  KWLGroupMemberCards::shareInstance().setCards("g2", {{6, {"Bert", "http://a.example/bert.png"}}});
  const Value posing = {{"extra", {{"from", {{"id", 6}, {"title", "Dora"}, {"avatar_urls", {"http://a.example/dora.png"}}}}}}};
  const KWLChatMessageModel member(message(ImChatType::GroupChat, "g2", "6", posing), std::nullopt, context());
  EXPECT_EQ(member.senderName(), "Bert");
  EXPECT_EQ(member.avatarURL(), "http://a.example/bert.png");
  const KWLChatMessageModel unlisted(message(ImChatType::GroupChat, "g2", "7", posing), std::nullopt, context());
  EXPECT_EQ(unlisted.senderName(), std::nullopt);
  EXPECT_EQ(unlisted.avatarURL(), std::nullopt);

  const Value agent = {{"weichat", {{"agent", {{"userNickName", "Mallory"}}}}}};
  const KWLChatMessageModel service(message(ImChatType::Chat, "9", "9", agent), std::nullopt, context());
  EXPECT_TRUE(service.isCustomerService());
  EXPECT_EQ(service.senderName(), "直播小助手");
  EXPECT_EQ(service.avatarURL(), "chat_customer_icon");
}

TEST_F(ChatExtensionTest, ConversationUpdatesNeedTheFourKeysAndDefaultNoDisturbByKind) {
  using KWLCVSExtension::Source;
  struct Update {
    Value extension;
    std::optional<bool> ignorePushes;
  };
  const auto update = [](const Value& current, const Value& dictionary, Source source) -> std::optional<Update> {
    Update u;
    if (!KWLCVSExtension::updated(current, dictionary, source, &u.extension, &u.ignorePushes)) return std::nullopt;
    return u;
  };
  const Value server = {{"id", 12},          {"type", "group"}, {"owner_user", {{"id", 5}}}, {"avatar_urls", {"a"}},
                        {"n_members", 3},    {"name", "Team"}};
  auto u = update(nullptr, server, Source::ServerConversation);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->extension, (Value{{"conversation_id", 12}, {"type", "group"}, {"owner_user_id", 5}, {"avatar_urls", {"a"}},
                                 {"n_members", 3}, {"conversation_title", "Team"}, {"noDisturb", 0}}));
  EXPECT_EQ(u->ignorePushes, std::nullopt);
  EXPECT_EQ(KWLCVSExtension::kwllistCellTitle(u->extension, true), "Team (3)");
  EXPECT_EQ(KWLCVSExtension::kwllistCellTitle(u->extension, false), "");

  // Without avatars nothing is saved, not even the title.
  Value noAvatars = server;
  noAvatars.erase("avatar_urls");
  EXPECT_FALSE(update(u->extension, noAvatars, Source::ServerConversation));
  // A null owner counts as missing.
  Value nullOwner = server;
  nullOwner["owner_user"]["id"] = nullptr;
  EXPECT_FALSE(update(nullptr, nullOwner, Source::ServerConversation));

  // A follower group's first extension ignores its pushes.
  const Value extra = {{"conversation_id", 13}, {"type", "followers_group"}, {"owner_user_id", 5}, {"avatar_urls", Value::array()}};
  auto f = update(nullptr, extra, Source::MessageExtra);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->extension["noDisturb"], 1);
  EXPECT_EQ(f->ignorePushes, true);
  EXPECT_EQ(KWLCVSExtension::kwlType(f->extension), 2);
  // The server's setting wins and switches the pushes only when it changes.
  Value off = extra;
  off["member_settings_json"] = {{"no_disturb", 0}};
  auto g = update(f->extension, off, Source::MessageExtra);
  EXPECT_EQ(g->extension["noDisturb"], 0);
  EXPECT_EQ(g->ignorePushes, false);
  EXPECT_EQ(update(g->extension, off, Source::MessageExtra)->ignorePushes, std::nullopt);

  EXPECT_EQ(KWLCVSExtension::blackConversation(Value{{"type", "followers_group"}})->value, 1);
  EXPECT_TRUE(KWLCVSExtension::blackConversation(Value{{"type", "group"}})->mustSave);
  EXPECT_EQ(KWLCVSExtension::blackConversation(Value::object()), std::nullopt);
  EXPECT_EQ(KWLCVSExtension::kwllistCellTitle(Value{{"conversation_title", "Solo"}, {"n_members", 0}}, true), "Solo");
}

}  // namespace
