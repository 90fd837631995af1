#pragma once
// Value types of the instant-messaging client. Any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "platform/foundation/Value.h"

namespace services {

struct ImOptions {
  std::string appKey;
  std::string apnsCertName;  // the push certificate the cloud uses for this app
  bool autoAcceptGroupInvitation = false;
};

// Numbered as the messaging cloud numbers them.
enum class ImChatType { Chat = 0, GroupChat = 1, ChatRoom = 2 };
enum class ImMessageBodyType { Unknown = 0, Text = 1, Command = 2 };
enum class ImMessageStatus { Pending = 0, Delivering = 1, Succeeded = 2, Failed = 3 };

struct ImMessage {
  std::string messageId;
  std::string conversationId;
  ImChatType chatType = ImChatType::Chat;
  std::string from;
  std::string to;
  ImMessageBodyType bodyType = ImMessageBodyType::Text;
  std::string body;  // the text, or a command's action
  foundation::Value ext = foundation::Value::object();
  std::int64_t timestampMs = 0;
  ImMessageStatus status = ImMessageStatus::Succeeded;
  bool isRead = false;
  // Sent by the messaging server itself (a notice, a command, or a user's text it relays
  // after its own checks) rather than by the user named in `from`. Set by the transport on
  // receipt, never taken from the message's content.
  bool fromServer = false;
};

// A conversation of the signed-in user as the client keeps it.
struct ImConversation {
  std::string conversationId;
  ImChatType type = ImChatType::Chat;
  foundation::Value ext = foundation::Value::object();
  int unreadCount = 0;                // received messages not read
  std::vector<ImMessage> latestMessage;  // the newest message; empty when there is none
};

// What the messaging cloud pushes to a signed-in client.
// Reconnected: the connection to the messaging server came back after a drop (what the server
// said only once while it was down, such as a notice of a new group, may have been missed).
enum class ImEventType { Unknown = 0, LoggedInFromOtherDevice, AccountRemoved, MessagesReceived, Reconnected };

struct ImEvent {
  ImEventType type = ImEventType::Unknown;
  std::vector<ImMessage> messages;  // MessagesReceived
};

// The hours (0-23) between which pushes are held back, e.g. 23 to 8 overnight.
struct ImNoDisturbWindow {
  int startHour = 0;
  int endHour = 0;
  bool operator==(const ImNoDisturbWindow&) const = default;
};

// Sign-out: whether the device token is unbound so this device gets no more pushes.
enum class ImDeviceTokenUnbinding { Unknown = 0, Keep, Unbind };

// Block list entries: block only what the user sends us, or both directions.
enum class ImBlockDirection { Unknown = 0, Incoming, Both };

enum class ImErrorCode {
  Unknown = 0,
  NotInitialized = 1,
  InvalidAppKey = 2,
  InvalidCredentials = 3,   // empty user name or password
  AuthenticationFailed = 4,
  AlreadyLoggedIn = 5,      // signed in as another user
  NotLoggedIn = 6,
  InvalidArgument = 7,
  Database = 8,
};

}  // namespace services
