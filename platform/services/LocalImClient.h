#pragma once
// A messaging client kept in one SQLite file on this machine (by default
// <data root>/Library/Messaging/im.sqlite). It has no server: `deliverEvent` is the
// transport's entry, through which what the cloud would push (messages, a sign-in from
// another device, a removed account) reaches the client.
//
// Configuration: {"accounts": {"<user name>": "<password>", ...}}. With accounts named,
// only those sign in, with their password; without, any non-empty name and password do.
// Passwords are never stored or logged. Any thread (one lock); delegates on the main queue.
//
// Schema (version 4, PRAGMA user_version): session (one row: user, automatic sign-in,
// device token, push nickname, no-disturb hours), conversations (owner, id, chat type, ext),
// messages (owner, id, conversation, chat type, from, to, body type, body, ext, time,
// status, read, from the server), keyed by owner, conversation, sender and id, so that one
// sender's ids never stand in for another's; blocked_users (owner, user, direction),
// ignored_group_pushes, deleted_conversations (owner, id, time of deletion) and
// archive_marks (owner, archive: a group id or "" for the user's own, the archive's id of
// the newest message received from it). Later versions add steps to migrate().
//
// Received messages (one-to-one and in groups) from a user on the block list are dropped; those a user
// wrote straight to this one (not relayed by the server) lose the relation flags of their
// "to" card and read as a plain text instead of a gift.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Value.h"
#include "platform/services/ImClient.h"

namespace services {

class SqliteDatabase;

class LocalImClient : public ImClient {
 public:
  static constexpr int kSchemaVersion = 5;

  LocalImClient(std::string databasePath, const foundation::Value& configuration);
  ~LocalImClient() override;

  // <data root>/Library/Messaging/im.sqlite of the current data root.
  static std::string defaultDatabasePath();

  foundation::Status initialize(const ImOptions& options) override;
  bool isInitialized() const override;
  foundation::Status login(const std::string& username, const std::string& password) override;
  foundation::Status logout(ImDeviceTokenUnbinding unbinding) override;
  bool isLoggedIn() const override;
  std::optional<std::string> currentUsername() const override;
  bool isAutoLogin() const override;
  void setAutoLogin(bool autoLogin) override;
  foundation::Status bindDeviceToken(const std::string& deviceToken) override;
  int unreadMessagesCount() const override;
  std::optional<std::string> pushNickname() const override;
  foundation::Status setPushNickname(const std::string& nickname) override;
  std::optional<ImNoDisturbWindow> pushNoDisturb() const override;
  foundation::Status setPushNoDisturb(std::optional<ImNoDisturbWindow> window) override;
  // Kept on this device; there is no push server behind this client.
  foundation::Status updatePushOptions() override;
  // Kept in the store per signed-in user; needs a signed-in user and a group id.
  foundation::Status ignoreGroupPush(const std::string& groupId, bool ignore) override;
  bool isGroupPushIgnored(const std::string& groupId) const override;
  foundation::Status addUserToBlockList(const std::string& username, ImBlockDirection direction) override;
  foundation::Status removeUserFromBlockList(const std::string& username) override;
  std::vector<std::string> blockList() const override;
  void addDelegate(std::weak_ptr<ImClientDelegate> delegate) override;
  void removeDelegate(const ImClientDelegate* delegate) override;

  // Where catching up with an archive starts: the archive (a group id, or "" for the user's
  // own) and its id of the newest message dealt with from it.
  struct ArchiveMark {
    std::string archive;
    std::string id;
  };
  // The transport's entry: applies the event and tells the delegates on the main queue.
  // Messages need a signed-in user, an identifier and a conversation; others are skipped.
  // With `mark`, the archive's mark moves there once the messages were dealt with (kept or
  // dropped), before the delegates hear of them: a sign-out after they are shown finds it kept.
  foundation::Status deliverEvent(const ImEvent& event, const std::optional<ArchiveMark>& mark = std::nullopt);
  // Keeps a message (one this user sends) in the store without telling the delegates;
  // one already stored is left as it is.
  foundation::Status insertMessage(const ImMessage& message) override;
  foundation::Status updateMessageStatus(const std::string& messageId, ImMessageStatus status) override;
  std::vector<ImConversation> conversations() const override;
  std::vector<ImMessage> loadMessages(const std::string& conversationId, int limit) const override;
  std::vector<ImMessage> loadMessagesBefore(const std::string& conversationId, const std::string& beforeMessageId,
                                            int limit) const override;
  // Marks every message of the conversation read; returns how many changed.
  foundation::Result<int> markAllMessagesAsRead(const std::string& conversationId) override;
  foundation::Status deleteConversation(const std::string& conversationId) override;
  foundation::Status saveConversationExt(const std::string& conversationId, ImChatType type,
                                         const foundation::Value& ext) override;
  // Where catching up with an archive starts (a group id, or "" for the user's own
  // archive): the archive's id of the newest message received from it; none before the first.
  std::optional<std::string> archiveMark(const std::string& archive) const;
  foundation::Status setArchiveMark(const std::string& archive, const std::string& archiveId);
  std::optional<std::string> boundDeviceToken() const;
  const std::string& databasePath() const { return path_; }

 protected:
  void notify(std::function<void(ImClientDelegate&)> call);

 private:
  foundation::Status migrate();              // under mutex_
  foundation::Status requireLoggedIn() const;  // under mutex_
  foundation::Status storeSession();         // under mutex_
  foundation::Status storeArchiveMark(const std::string& archive, const std::string& archiveId);  // under mutex_
  // Stores the messages in one transaction; those not stored before go to `stored`.
  foundation::Status storeMessages(const std::vector<ImMessage>& messages, std::vector<ImMessage>* stored);  // under mutex_

  std::string path_;
  foundation::Value accounts_;
  mutable std::mutex mutex_;
  std::unique_ptr<SqliteDatabase> db_;
  ImOptions options_;
  std::string username_;  // empty: signed out
  bool autoLogin_ = false;
  std::string deviceToken_;
  std::string pushNickname_;
  std::optional<ImNoDisturbWindow> noDisturb_;
  std::vector<std::weak_ptr<ImClientDelegate>> delegates_;
};

}  // namespace services
