#pragma once
// Sends the program's chat messages. A one-to-one text is kept in the local conversation
// (delivering) and reported to the server, which delivers it to the receiver; its state
// becomes succeeded or failed with the server's answer. Texts of groups and of customer
// service go through the messaging client. Every outcome is announced once with
// KWLChatReceiveSendMessageNotification (object: the error, absent after a success;
// userInfo {"message": the message as a dictionary}).
//
// A failed one-to-one text is sent again through the server, never past it, and only a
// failed one: a message still pending or delivering may yet arrive, and a second copy
// would duplicate it. The text's own id goes to the server ("message_id"), which relays it
// under that id, so a resend of a text that arrived after all is dropped by the receiver.
//
// Main queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/services/ImTypes.h"

class KWLConversationModel;
class KWLGiftPackage;
class KWLUser;
namespace net {
struct HttpError;
}

inline constexpr const char* KWLChatReceiveSendMessageNotification = "KWLChatReceiveSendMessageNotification";

class KWLEaseSDK {
 public:
  static KWLEaseSDK& shareInstance();

  // The extension of a one-to-one text from `from` to `to`.
  static foundation::Value chatMessageExtension(const KWLUser& from, const KWLUser& to, const std::string& text);

  // A one-to-one text to the conversation `conversationID` (the receiver's id).
  services::ImMessage sendChatMessage(const std::string& text, const KWLUser& from, const KWLUser& to,
                                      const std::string& conversationID);
  // A text to a group (through the messaging client), with the group's data from the model:
  // "type" "group" for an ordinary group, "followers_group" for any other kind.
  services::ImMessage sendGroupChatMessage(const std::string& text, const KWLUser& from,
                                           const KWLConversationModel& conversation);
  // A gift message after the server took the bars: "送给你%@" to one person, "送给群主%@" to
  // a group (no receiver data, only the group's), with the gift's icon and count.
  services::ImMessage sendChatGift(const KWLGiftPackage& gift, const KWLUser& from, const KWLUser& to,
                                   const std::string& conversationID);
  services::ImMessage sendGroupChatGift(const KWLGiftPackage& gift, const KWLUser& from,
                                        const KWLConversationModel& conversation);
  // A text to the customer-service account, through the messaging client, with the visitor
  // card ("weichat") and the account's card (or "直播小助手" when `to` is null).
  services::ImMessage sendCustomerServiceMessage(const std::string& text, const KWLUser& from, const KWLUser* to,
                                                 const std::string& conversationID);
  // The extension of a group text or group gift (`gift` null for a text).
  static foundation::Value groupMessageExtension(const KWLUser& from, const KWLConversationModel& conversation,
                                                 const std::string& text, const KWLGiftPackage* gift);
  static foundation::Value customerServiceExtension(const KWLUser& from, const KWLUser* to,
                                                    const std::string& conversationID, const std::string& text);
  // Reads one group from the server ("/api/v4/readConversation" with the ids given) and
  // takes the reply into the group conversation's extension (made when missing), keeping
  // the server's no-disturb; `success` gets the conversation, or nullopt when the reply
  // held none. Neither id: nothing, no block called. Main queue.
  void fetchConversationWithcvsID(std::optional<std::int64_t> cvsID, const std::optional<std::string>& groupID,
                                  std::function<void(const std::optional<services::ImConversation>&)> success,
                                  std::function<void(const net::HttpError&)> failure);

  // A message through the messaging client; `messageType` 0 one-to-one, 1 group.
  services::ImMessage sendTextMessage(const std::string& text, const std::string& from, const std::string& to,
                                      int messageType, const std::string& conversationID,
                                      const foundation::Value& messageExt);
  // Sends a failed message again by its own road; anything else is left alone.
  void resendMessage(const std::optional<services::ImMessage>& message);

  // What a message looks like in the notification's userInfo.
  static foundation::Value messageDictionary(const services::ImMessage& message);
  // The message back from its dictionary (missing fields stay at their defaults).
  static services::ImMessage messageFromDictionary(const foundation::Value& dictionary);

 private:
  void reportToServer(services::ImMessage message);
};
