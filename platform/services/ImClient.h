#pragma once
// The instant-messaging cloud client: start-up with an app key, sign-in and sign-out,
// the device token for pushes, the unread count, the nickname shown in pushes and the
// block list. Conversations and messages are kept by the client.
//
// Threads: the blocking calls (login, logout, bindDeviceToken, setPushNickname, block
// list changes) may take a while and belong on foundation::globalQueue(); the *Async
// helpers do that and answer on the main queue. Everything is safe from any thread.
// Delegates are held weakly and called on the main queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/services/ImTypes.h"

namespace services {

class ImClientDelegate {
 public:
  virtual ~ImClientDelegate() = default;
  // The automatic sign-in at start-up finished (error absent on success).
  virtual void imClientAutoLoginDidComplete(const std::optional<foundation::Error>& /*error*/) {}
  // The account signed in on another device; this client is signed out.
  virtual void imClientDidLoginFromOtherDevice() {}
  // The account was removed on the server; this client is signed out.
  virtual void imClientDidRemoveAccount() {}
  virtual void imClientDidReceiveMessages(const std::vector<ImMessage>& /*messages*/) {}
  // The connection came back after a drop, signed in as before.
  virtual void imClientDidReconnect() {}
};

class ImClient : public std::enable_shared_from_this<ImClient> {
 public:
  virtual ~ImClient() = default;

  // Start-up. A client that was signed in with automatic sign-in on comes back signed in
  // and tells its delegates through imClientAutoLoginDidComplete.
  virtual foundation::Status initialize(const ImOptions& options) = 0;
  virtual bool isInitialized() const = 0;

  virtual foundation::Status login(const std::string& username, const std::string& password) = 0;
  virtual foundation::Status logout(ImDeviceTokenUnbinding unbinding) = 0;
  virtual bool isLoggedIn() const = 0;
  virtual std::optional<std::string> currentUsername() const = 0;
  virtual bool isAutoLogin() const = 0;
  virtual void setAutoLogin(bool autoLogin) = 0;

  virtual foundation::Status bindDeviceToken(const std::string& deviceToken) = 0;

  // Unread messages of every conversation of the signed-in user; 0 when signed out.
  virtual int unreadMessagesCount() const = 0;

  virtual std::optional<std::string> pushNickname() const = 0;
  virtual foundation::Status setPushNickname(const std::string& nickname) = 0;
  // The pushes' no-disturb window (none: pushes at any hour), kept with the push options;
  // updatePushOptions hands the options to the messaging server. This base keeps none.
  virtual std::optional<ImNoDisturbWindow> pushNoDisturb() const { return std::nullopt; }
  virtual foundation::Status setPushNoDisturb(std::optional<ImNoDisturbWindow> window);
  virtual foundation::Status updatePushOptions();
  // Whether the pushes of a group's messages are ignored (the group's messages still
  // arrive). Kept per signed-in user with the push options. This base keeps none.
  virtual foundation::Status ignoreGroupPush(const std::string& groupId, bool ignore);
  virtual bool isGroupPushIgnored(const std::string& /*groupId*/) const { return false; }

  virtual foundation::Status addUserToBlockList(const std::string& username, ImBlockDirection direction) = 0;
  virtual foundation::Status removeUserFromBlockList(const std::string& username) = 0;
  virtual std::vector<std::string> blockList() const = 0;

  // Sends a text or command message (from, to, chatType, body, ext; the client fills the
  // identifier, conversation and time when empty), keeps it in the local store and answers
  // once with the message as it ended (Succeeded or Failed) and the failure. `completion`
  // (may be empty) runs on the main queue. This base has no transport and fails.
  using SendCompletion = std::function<void(const ImMessage&, const std::optional<foundation::Error>&)>;
  virtual void sendMessage(ImMessage message, SendCompletion completion);

  // Keeps a message in the local store without sending it (one already stored is left),
  // and changes a stored message's send state. This base has no store and fails.
  virtual foundation::Status insertMessage(const ImMessage& message);
  // Marks every message of a conversation read; how many changed. Deletes a conversation
  // with its messages (this device only). This base keeps none and fails.
  virtual foundation::Result<int> markAllMessagesAsRead(const std::string& conversationId);
  virtual foundation::Status deleteConversation(const std::string& conversationId);
  // Replaces a conversation's extension, making the conversation when it is missing; and
  // enters a group's room so its messages reach this client (no-ops in this base).
  virtual foundation::Status saveConversationExt(const std::string& conversationId, ImChatType type,
                                                 const foundation::Value& ext);
  virtual void joinGroup(const std::string& /*groupId*/) {}
  // The newest `limit` messages of a conversation, oldest first; none in this base.
  virtual std::vector<ImMessage> loadMessages(const std::string& conversationId, int limit) const;
  // The `limit` messages just older than the stored message `beforeMessageId` (excluded),
  // oldest first; none when that message is not stored, and none in this base.
  virtual std::vector<ImMessage> loadMessagesBefore(const std::string& conversationId,
                                                    const std::string& beforeMessageId, int limit) const;
  // The signed-in user's conversations, newest message first; none in this base.
  virtual std::vector<ImConversation> conversations() const;
  virtual foundation::Status updateMessageStatus(const std::string& messageId, ImMessageStatus status);

  virtual void addDelegate(std::weak_ptr<ImClientDelegate> delegate) = 0;
  virtual void removeDelegate(const ImClientDelegate* delegate) = 0;

  // Run the blocking call on the global queue; `completion` (may be empty) on the main queue.
  void loginAsync(std::string username, std::string password, std::function<void(foundation::Status)> completion);
  void logoutAsync(ImDeviceTokenUnbinding unbinding, std::function<void(foundation::Status)> completion);
  // Counts on the global queue, answers on the main queue.
  void unreadMessagesCountAsync(std::function<void(int)> completion);

  static std::shared_ptr<ImClient> shared();
  static void setShared(std::shared_ptr<ImClient> client);
  static void resetShared();
};

}  // namespace services
