/*
 * Builds chat messages with their extension and sends them by one of two roads. A one-to-one text
 * is stored, then posted to the server by reportToServer; group texts, gifts and customer-service
 * texts go through sendTextMessage to the messaging client. Both roads return the message at once
 * in the delivering state, and the outcome comes later through announce. resendMessage picks the
 * road again from the message alone, which is why the receiver's id has to be in the extension.
 * The static extension builders keep no state and can be called on their own.
 */
#include "chat/KWLEaseSDK.h"

#include "platform/foundation/Json.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "chat/KWLChatConfig.h"
#include "chat/KWLConversationModel.h"
#include "models/app/KWLUser.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/ImClient.h"

using foundation::Value;
using services::ImChatType;
using services::ImMessage;
using services::ImMessageStatus;

namespace {

constexpr const char* kLog = "KWLEaseSDK";

// An absent value becomes an explicit null, so the key stays in the card and its shape does not
// depend on what is known of the user.
Value orNull(const std::optional<std::string>& v) { return v ? Value(*v) : Value(nullptr); }
Value orNull(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(nullptr); }

// Joins sender, milliseconds and a running number, for example "42-1700000000000-7". The number
// separates two messages made in the same millisecond; it starts again with each process, where
// the time tells the ids apart.
std::string newMessageId(const std::string& from) {
  static std::atomic<std::uint64_t> counter{0};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return from + "-" + std::to_string(ms) + "-" + std::to_string(++counter);
}

// Common end of both roads. The "error" key is put in after a failure and left out after a
// success, so a listener can test for its presence.
void announce(const ImMessage& message, const std::optional<foundation::Error>& error) {
  Value info = {{"message", KWLEaseSDK::messageDictionary(message)}};
  if (error) info["error"] = error->message;
  // The notification's object is the error; its text is in userInfo["error"].
  foundation::NotificationCenter::defaultCenter().post(KWLChatReceiveSendMessageNotification, nullptr, info);
}

// Changes the caller's copy as well as the stored row, so a dictionary built from the copy
// afterwards carries the new state. If the store refuses, the copy is still changed and the send
// goes on.
void setStatus(ImMessage& message, ImMessageStatus status) {
  message.status = status;
  if (auto s = services::ImClient::shared()->updateMessageStatus(message.messageId, status); !s) {
    foundation::logWarning(kLog, "send state not stored: " + s.error().message);
  }
}

}  // namespace

KWLEaseSDK& KWLEaseSDK::shareInstance() {
  static KWLEaseSDK* sdk = new KWLEaseSDK();
  return *sdk;
}

// Enums are written as plain integers. messageFromDictionary reads the same keys back, so a key
// added or renamed here has to change there too. The read flag is not carried.
Value KWLEaseSDK::messageDictionary(const ImMessage& m) {
  return {{"message_id", m.messageId},
          {"conversation_id", m.conversationId},
          {"chat_type", static_cast<int>(m.chatType)},
          {"from", m.from},
          {"to", m.to},
          {"body", m.body},
          {"ext", m.ext},
          {"timestamp", m.timestampMs},
          {"status", static_cast<int>(m.status)},
          {"body_type", static_cast<int>(m.bodyType)},
          {"from_server", m.fromServer}};
}

// Reverse of messageDictionary. A field of the wrong type is treated like a missing one, so a
// malformed dictionary yields a message with defaults instead of an exception.
ImMessage KWLEaseSDK::messageFromDictionary(const Value& d) {
  ImMessage m;
  const auto text = [&](const char* key) {
    const Value* v = foundation::find(d, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
  };
  const auto integer = [&](const char* key, std::int64_t fallback) {
    const Value* v = foundation::find(d, key);
    return v && v->is_number_integer() ? v->get<std::int64_t>() : fallback;
  };
  m.messageId = text("message_id");
  m.conversationId = text("conversation_id");
  // The clamp keeps the cast inside the range 0 to 2: a chat_type of 7 becomes 2 and -1 becomes 0.
  m.chatType = static_cast<ImChatType>(std::clamp<std::int64_t>(integer("chat_type", 0), 0, 2));
  m.from = text("from");
  m.to = text("to");
  m.body = text("body");
  if (const Value* ext = foundation::find(d, "ext"); ext && ext->is_object()) m.ext = *ext;
  m.timestampMs = integer("timestamp", 0);
  // A missing state is read as 2, not as 0; numbers outside 0 to 3 are moved to the nearer end.
  m.status = static_cast<ImMessageStatus>(std::clamp<std::int64_t>(integer("status", 2), 0, 3));
  // Assigned only when an integer is there, so the type's own default stays otherwise. The same
  // holds for from_server below.
  if (const Value* body = foundation::find(d, "body_type"); body && body->is_number_integer()) {
    m.bodyType = static_cast<services::ImMessageBodyType>(std::clamp<std::int64_t>(body->get<std::int64_t>(), 0, 2));
  }
  if (const Value* server = foundation::find(d, "from_server"); server && server->is_boolean()) {
    m.fromServer = server->get<bool>();
  }
  return m;
}

// The two avatar lists differ when a picture is missing: the receiver's list is then empty, while
// the sender's holds one null. The follow flags are sent as 1 or 0, and an unknown flag counts as
// 0. reportToServer later reads the receiver from "to.id" of this extension.
Value KWLEaseSDK::chatMessageExtension(const KWLUser& from, const KWLUser& to, const std::string& text) {
  Value toAvatars = Value::array();
  if (to.avatarURL()) toAvatars.push_back(*to.avatarURL());
  const std::string name = from.userName().value_or("");
  return {{"from", {{"id", orNull(from.userID())}, {"title", orNull(from.userName())},
                    {"avatar_urls", Value::array({orNull(from.avatarURL())})}}},
          {"to",
           {{"id", orNull(to.userID())},
            {"title", orNull(to.userName())},
            {"avatar_urls", toAvatars},
            {"is_following", to.isFollowing().value_or(false) ? 1 : 0},
            {"is_followed_by", to.isFollowedby().value_or(false) ? 1 : 0}}},
          {"show_type", "text_conversation"},
          {"em_apns_ext", {{"em_push_title", "『" + name + "』发来消息：" + text}}}};
}

namespace {

// Has the same shape as the "from" card in chatMessageExtension, so a reader of the message can
// treat both alike.
Value userCard(const KWLUser& user) {
  return {{"id", orNull(user.userID())}, {"title", orNull(user.userName())},
          {"avatar_urls", Value::array({orNull(user.avatarURL())})}};
}

Value giftExtra(const KWLGiftPackage& gift) {
  const auto& g = gift.gift();
  return {{"sponsor_url", g ? orNull(g->giftIconURL()) : Value(nullptr)}, {"sponsor_count", gift.gpCount()}};
}

// The format is a plain prefix and not a pattern: the gift's description is appended to it.
// Without a gift in the package the text is the prefix alone.
std::string giftText(const char* format, const KWLGiftPackage& gift) {
  const auto& g = gift.gift();
  return std::string(format) + (g ? g->giftDescription().value_or("") : std::string());
}

}  // namespace

// The group's fields are taken from the model at the moment of sending. Each message therefore
// carries enough for a receiver without a stored extension to fill one, as takeGroupMessage does
// from "extra".
Value KWLEaseSDK::groupMessageExtension(const KWLUser& from, const KWLConversationModel& conversation,
                                        const std::string& text, const KWLGiftPackage* gift) {
  Value fromCard = userCard(from);
  if (from.userID()) fromCard["id"] = *from.userID();
  Value avatars = Value::array();
  for (const auto& a : conversation.conAvatarArray()) avatars.push_back(a);
  Value extra = {{"from", fromCard},
                 {"owner_user_id", orNull(conversation.conOwner())},
                 {"conversation_id", orNull(conversation.kwlConversationID())},
                 {"type", conversation.type() == 1 ? "group" : "followers_group"},
                 {"show_type", gift ? "sponsor_conversation" : "text_conversation"},
                 {"avatar_urls", avatars},
                 {"n_members", conversation.conNumbers()}};
  if (gift) extra["kwl_extra"] = giftExtra(*gift);
  return {{"extra", extra},
          {"em_apns_ext", {{"em_push_title", "『" + from.userName().value_or("") + "』发来群消息：" + text}}}};
}

Value KWLEaseSDK::customerServiceExtension(const KWLUser& from, const KWLUser* to, const std::string& conversationID,
                                           const std::string& text) {
  const Value visitor = {{"trueName", from.userID() ? Value(std::to_string(*from.userID())) : Value(nullptr)},
                         {"userNickname", orNull(from.userName())},
                         {"phone", from.phoneNumberDiscription()},
                         {"companyName", ""},
                         {"email", ""},
                         {"description", ""},
                         {"qq", ""}};
  Value toCard;
  if (to) {
    // The whole one-to-one extension is built just to take its "to" card, so the receiver looks
    // the same here as in an ordinary text.
    toCard = chatMessageExtension(from, *to, text)["to"];
  } else {
    Value id = conversationID.empty() ? Value(nullptr) : Value(conversationID);
    // An id of digits alone is sent as a number, others stay text: "1024" becomes 1024, "kf_1" is
    // kept. With at most 18 digits the value fits 64 bits, whose largest number has 19, so stoll
    // cannot throw for range.
    if (!conversationID.empty() && conversationID.find_first_not_of("0123456789") == std::string::npos &&
        conversationID.size() <= 18) {
      id = std::stoll(conversationID);
    }
    toCard = {{"id", id}, {"title", "直播小助手"}, {"avatar_urls", Value::array()}, {"is_following", 1}, {"is_followed_by", 1}};
  }
  return {{"weichat", {{"visitor", visitor}}},
          {"from", userCard(from)},
          {"to", toCard},
          {"show_type", "text_conversation"},
          {"kwl_extra", Value::object()},
          {"em_apns_ext", {{"em_push_title", "『" + from.userName().value_or("") + "』发来消息：" + text}}}};
}

// For a group the receiver and the conversation are the same id. A sender without a user id is
// sent as an empty string.
ImMessage KWLEaseSDK::sendGroupChatMessage(const std::string& text, const KWLUser& from,
                                           const KWLConversationModel& conversation) {
  return sendTextMessage(text, from.userID() ? std::to_string(*from.userID()) : std::string(), conversation.conversationId(),
                         1, conversation.conversationId(), groupMessageExtension(from, conversation, text, nullptr));
}

ImMessage KWLEaseSDK::sendChatGift(const KWLGiftPackage& gift, const KWLUser& from, const KWLUser& to,
                                   const std::string& conversationID) {
  const std::string text = giftText("送给你", gift);
  Value ext = chatMessageExtension(from, to, text);
  // Replaces the text marker that chatMessageExtension has set; the order matters, since the
  // extension is built whole first.
  ext["show_type"] = "sponsor_conversation";
  ext["kwl_extra"] = giftExtra(gift);
  return sendTextMessage(text, from.userID() ? std::to_string(*from.userID()) : std::string(), conversationID, 0,
                         conversationID, ext);
}

ImMessage KWLEaseSDK::sendGroupChatGift(const KWLGiftPackage& gift, const KWLUser& from,
                                        const KWLConversationModel& conversation) {
  const std::string text = giftText("送给群主", gift);
  return sendTextMessage(text, from.userID() ? std::to_string(*from.userID()) : std::string(), conversation.conversationId(),
                         1, conversation.conversationId(), groupMessageExtension(from, conversation, text, &gift));
}

ImMessage KWLEaseSDK::sendCustomerServiceMessage(const std::string& text, const KWLUser& from, const KWLUser* to,
                                                 const std::string& conversationID) {
  return sendTextMessage(text, from.userID() ? std::to_string(*from.userID()) : std::string(), conversationID, 0,
                         conversationID, customerServiceExtension(from, to, conversationID, text));
}

// The ids that are given go into the request, but the result is stored under the group id. A call
// with cvsID alone therefore ends in success with nullopt, even when the server returned a
// conversation.
void KWLEaseSDK::fetchConversationWithcvsID(std::optional<std::int64_t> cvsID, const std::optional<std::string>& groupID,
                                            std::function<void(const std::optional<services::ImConversation>&)> success,
                                            std::function<void(const net::HttpError&)> failure) {
  if (!cvsID && !groupID) return;
  Value parameters = Value::object();
  if (cvsID) parameters["conversation_id"] = *cvsID;
  if (groupID) parameters["group_id"] = *groupID;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readConversation", parameters,
      [groupID, success](const Value& reply) {
        const Value* dictionary = foundation::findPath(reply, "data.conversation");
        if (!dictionary || !dictionary->is_object() || !groupID) {
          if (success) success(std::nullopt);
          return;
        }
        // Starts as a bare group conversation and is replaced by the stored one when the client
        // has it. That way the reply is merged into the existing extension, and a group new to
        // this device gets its first one.
        services::ImConversation conversation;
        conversation.conversationId = *groupID;
        conversation.type = ImChatType::GroupChat;
        for (auto& stored : services::ImClient::shared()->conversations()) {
          if (stored.conversationId == *groupID) conversation = std::move(stored);
        }
        KWLConversationModel model(conversation);
        // Has to come before success: with true it saves the extension, and the conversation
        // handed over is the model's updated copy, not the one read above.
        model.updateGroupDictionary(*dictionary, true);
        if (success) success(model.conversation());
      },
      [failure](const net::HttpError& error) {
        if (failure) failure(error);
      });
}

// The order is store, then report. The server's answer sets the state by message id, so the row
// should exist before the request goes out. A failed insert is logged and the text is still sent.
ImMessage KWLEaseSDK::sendChatMessage(const std::string& text, const KWLUser& from, const KWLUser& to,
                                      const std::string& conversationID) {
  ImMessage m;
  m.from = from.userID() ? std::to_string(*from.userID()) : std::string();
  m.to = conversationID;
  m.conversationId = conversationID;
  m.chatType = ImChatType::Chat;
  m.body = text;
  m.ext = chatMessageExtension(from, to, text);
  m.messageId = newMessageId(m.from);
  m.timestampMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  m.status = ImMessageStatus::Delivering;
  // The user's own text must not raise the unread count of the conversation.
  m.isRead = true;
  if (auto s = services::ImClient::shared()->insertMessage(m); !s) {
    foundation::logWarning(kLog, "sent text not kept locally: " + s.error().message);
  }
  reportToServer(m);
  return m;
}

// Needs nothing but the message: the receiver comes from "to.id" in its extension, so a resend
// works without the KWLUser objects. Without that id null is sent. Each callback holds its own
// copy of the message, sets its state first and announces it after, so the announced dictionary
// shows the final state.
void KWLEaseSDK::reportToServer(ImMessage message) {
  const auto to = message.ext.is_object() ? foundation::findPath(message.ext, "to.id") : nullptr;
  // The message's own id goes with it and is the relayed message's id: a resend of a text
  // that did arrive after all is recognised by the receiver as the same text.
  const Value parameters = {{"type", "one_to_one"},
                            {"body", message.body},
                            {"to_user_id", to ? *to : Value(nullptr)},
                            {"message_id", message.messageId}};
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/sendMessage", parameters,
      [message](const Value&) mutable {
        setStatus(message, ImMessageStatus::Succeeded);
        announce(message, std::nullopt);
      },
      [message](const net::HttpError& error) mutable {
        setStatus(message, ImMessageStatus::Failed);
        announce(message, error.toError());
      });
}

// A messageType of 1 makes a group message, and other numbers make a one-to-one message. An
// extension that is not an object is replaced by an empty one. The returned message stays
// delivering; the outcome is in the copy that the client passes to its callback.
ImMessage KWLEaseSDK::sendTextMessage(const std::string& text, const std::string& from, const std::string& to,
                                      int messageType, const std::string& conversationID, const Value& messageExt) {
  ImMessage m;
  m.from = from;
  m.to = to;
  m.conversationId = conversationID;
  m.chatType = messageType == 1 ? ImChatType::GroupChat : ImChatType::Chat;
  m.body = text;
  m.ext = messageExt.is_object() ? messageExt : Value::object();
  m.messageId = newMessageId(from);
  // The list shows the message at once, with its time.
  m.timestampMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  m.status = ImMessageStatus::Delivering;
  services::ImClient::shared()->sendMessage(
      m, [](const ImMessage& sent, const std::optional<foundation::Error>& error) { announce(sent, error); });
  return m;
}

// Works on a copy and keeps the message id, time and extension. The state goes to delivering
// before the message leaves, so a second tap that reads the stored state finds it no longer failed
// and is turned away by the check below.
void KWLEaseSDK::resendMessage(const std::optional<ImMessage>& message) {
  if (!message) return;
  if (message->status != ImMessageStatus::Failed) {
    foundation::logInfo(kLog, "a message that has not failed is not sent again");
    return;
  }
  ImMessage m = *message;
  // Customer service is also a one-to-one chat by type, but its texts went out through the
  // messaging client, so the conversation id has to tell them apart.
  const bool oneToOne = m.chatType == ImChatType::Chat && m.conversationId != KWLChatConfig::shareInstance().customerServiceID();
  if (oneToOne) {
    // One-to-one texts are the server's to deliver: report it again.
    setStatus(m, ImMessageStatus::Delivering);
    reportToServer(m);
    return;
  }
  setStatus(m, ImMessageStatus::Delivering);
  services::ImClient::shared()->sendMessage(
      m, [](const ImMessage& sent, const std::optional<foundation::Error>& error) { announce(sent, error); });
}
