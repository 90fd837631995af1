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
// would duplicate it.
//
// Main queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/services/ImTypes.h"

class KWLUser;

inline constexpr const char* KWLChatReceiveSendMessageNotification = "KWLChatReceiveSendMessageNotification";

class KWLEaseSDK {
 public:
  static KWLEaseSDK& shareInstance();

  // The extension of a one-to-one text from `from` to `to`.
  static foundation::Value chatMessageExtension(const KWLUser& from, const KWLUser& to, const std::string& text);

  // A one-to-one text to the conversation `conversationID` (the receiver's id).
  services::ImMessage sendChatMessage(const std::string& text, const KWLUser& from, const KWLUser& to,
                                      const std::string& conversationID);
  // A message through the messaging client; `messageType` 0 one-to-one, 1 group.
  services::ImMessage sendTextMessage(const std::string& text, const std::string& from, const std::string& to,
                                      int messageType, const std::string& conversationID,
                                      const foundation::Value& messageExt);
  // Sends a failed message again by its own road; anything else is left alone.
  void resendMessage(const std::optional<services::ImMessage>& message);

  // What a message looks like in the notification's userInfo.
  static foundation::Value messageDictionary(const services::ImMessage& message);

 private:
  void reportToServer(services::ImMessage message);
};
