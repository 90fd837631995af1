#include "chat/KWLEaseSDK.h"

#include "platform/foundation/Json.h"

#include <atomic>
#include <chrono>

#include "chat/KWLChatConfig.h"
#include "models/app/KWLUser.h"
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

Value orNull(const std::optional<std::string>& v) { return v ? Value(*v) : Value(nullptr); }
Value orNull(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(nullptr); }

std::string newMessageId(const std::string& from) {
  static std::atomic<std::uint64_t> counter{0};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return from + "-" + std::to_string(ms) + "-" + std::to_string(++counter);
}

void announce(const ImMessage& message, const std::optional<foundation::Error>& error) {
  Value info = {{"message", KWLEaseSDK::messageDictionary(message)}};
  if (error) info["error"] = error->message;
  // The notification's object is the error; its text is in userInfo["error"].
  foundation::NotificationCenter::defaultCenter().post(KWLChatReceiveSendMessageNotification, nullptr, info);
}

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

Value KWLEaseSDK::messageDictionary(const ImMessage& m) {
  return {{"message_id", m.messageId},
          {"conversation_id", m.conversationId},
          {"chat_type", static_cast<int>(m.chatType)},
          {"from", m.from},
          {"to", m.to},
          {"body", m.body},
          {"ext", m.ext},
          {"timestamp", m.timestampMs},
          {"status", static_cast<int>(m.status)}};
}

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
  m.isRead = true;
  if (auto s = services::ImClient::shared()->insertMessage(m); !s) {
    foundation::logWarning(kLog, "sent text not kept locally: " + s.error().message);
  }
  reportToServer(m);
  return m;
}

void KWLEaseSDK::reportToServer(ImMessage message) {
  const auto to = message.ext.is_object() ? foundation::findPath(message.ext, "to.id") : nullptr;
  const Value parameters = {{"type", "one_to_one"}, {"body", message.body}, {"to_user_id", to ? *to : Value(nullptr)}};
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
  m.status = ImMessageStatus::Delivering;
  services::ImClient::shared()->sendMessage(
      m, [](const ImMessage& sent, const std::optional<foundation::Error>& error) { announce(sent, error); });
  return m;
}

void KWLEaseSDK::resendMessage(const std::optional<ImMessage>& message) {
  if (!message) return;
  if (message->status != ImMessageStatus::Failed) {
    foundation::logInfo(kLog, "a message that has not failed is not sent again");
    return;
  }
  ImMessage m = *message;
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
