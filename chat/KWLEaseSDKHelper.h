#pragma once
// The hub of the instant-messaging client for the rest of the program: start-up with the
// messaging keys of the configuration, the device token, the messaging sign-in with the
// credentials the server hands out, sign-out with retries, the unread count and the
// "signed in on another device" notice.
//
// Threads: main queue. Blocking client calls run on foundation::globalQueue(); their
// results and notifications come back on the main queue.
#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/services/ImTypes.h"

namespace foundation {
class SerialQueue;
}

// Posted (no object) when the messaging cloud reports a sign-in of this account elsewhere.
inline constexpr const char* KWLEaseLoginFromOtherDevice = "KWLEaseLoginFromOtherDevice";
// Posted after a recount; userInfo {"normalUnread": unread messages of friends, ordinary
// groups and customer service, "strangerUnread": unread messages of strangers}.
inline constexpr const char* KWLMessageNumberNotification = "KWLMessageNumberNotification";
// Posted on the main queue for each received message the program shows; object none,
// userInfo {"type": "message", "kwlChatType": the chat kind, "read": 0 or 1, "message": the
// message's dictionary}.
inline constexpr const char* KWLChatReceiveMessageNotification = "KWLChatReceiveMessageNotification";
// Posted (no object) when the group conversations were loaded; the name ends in one blank.
inline constexpr const char* KWLChatGroupListUpdateNotification = "KWLChatGroupListUpdateNotification ";
// Posted on the main queue after one group was read again from the server; userInfo
// {"group_id": the messaging client's group id}. The name ends in one blank.
inline constexpr const char* KWLChatGroupInfoUpdateNotification = "KWLChatGroupInfoUpdateNotification ";
// User-defaults keys of the messaging credentials and the fetched chat groups.
inline constexpr const char* KWLEaseUsernameKey = "easemob_username";
inline constexpr const char* KWLEasePasswordKey = "easemob_password";
inline constexpr const char* KWLFetchChatGroupKey = "KWLFetchChatGroup";

class KWLEaseSDKHelper {
 public:
  static KWLEaseSDKHelper& shareHelper();

  // Starts the messaging client with the configuration's app key and push certificate.
  void chatApplicationDidFinishLaunchingWithOptions(const foundation::Value& launchOptions);
  // Binds the device token to the messaging cloud (on the global queue).
  void chatApplicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::string& deviceToken);
  // Recounts the unread messages and posts KWLMessageNumberNotification. Recounts run one
  // at a time on a queue of their own, and calls that come while one waits to start are
  // served by it, so the counts posted last are the newest.
  void didUnreadMessagesCountChanged();
  // The counts of the conversations: {"normalUnread", "strangerUnread"} (any thread).
  static foundation::Value unreadCounts(const std::vector<services::ImConversation>& conversations);
  // Both credentials must be texts; anything else (absent, null, a number) does nothing.
  // The password is kept in the keychain store, never in the plain defaults.
  void loginWithUsername(const foundation::Value* username, const foundation::Value* password);
  // With `unbind`, forgets the stored credentials and chat groups first; then signs out on
  // the global queue, trying up to two more times while the sign-out fails.
  void logoutWithUUIDUnbind(bool unbind);
  // Signs in again with the stored credentials when the client does not sign in by itself
  // (its automatic sign-in off, or not signed in); nothing without both credentials.
  void relogin();

  // After a sign-in: the first time in a program session ("KWLFetchChatGroup" absent), reads
  // the user's groups from the server page by page, writes each group conversation's
  // extension and enters its room; a failed page clears the mark so the next sign-in reads
  // again. Then recounts and posts "KWLChatGroupListUpdateNotification ".
  // When every page was read, the group conversations the server no longer lists (the user
  // left or was removed, or the group was dissolved while this device was signed out) are
  // deleted and KWLChatRemoveGroupFromYunbaNotification is posted for each. Later sign-ins
  // of the session re-enter the stored groups' rooms only.
  void asyncGroupFromServer();
  // groupType 1: a page of the first fetch (a failure clears the mark). groupType 2: a page
  // read after the messaging connection came back: every listed group's room is entered, and
  // a group this device does not know yet is read and listed (as on the server's notice);
  // known groups keep their settings.
  void fetchKWLGroupGroup(const std::string& path, int groupType);
  void fetchBlockList(const std::string& path, std::shared_ptr<std::vector<std::string>> ids);
  // After a sign-in: reads the user's block list from the server page by page
  // ("/api/v4/getMyBlockingUsers"), with blocks made on other devices; once every page was
  // read, the messaging client's block list becomes it (users it no longer names are
  // unblocked). A failed page changes nothing.
  void asyncBlockListFromServer();
  // Loads the stored conversations: makes sure the customer-service conversation exists,
  // recounts, and posts "KWLChatGroupListUpdateNotification ".
  void asyncConversationFromDB();
  // Hands the push options to the messaging server (on the global queue); the result is
  // only logged.
  void asyncPushOptions();
  // Marks every message of a conversation read and recounts.
  void markConversationAsRead(const std::string& conversationId);
  // A group message that arrived: true when it is to count as read (its group is on
  // no-disturb); then its conversation's messages are marked read at once. A group without
  // an extension takes the message's own group data first.
  static bool takeGroupMessage(const services::ImMessage& message);
  // Whether the user is still in a group, as far as the server's list was read this session:
  // true until a full list was read, then only for the groups it held.
  bool isJoinedGroup(const std::string& groupId) const;
  // Forgets the server's group list read so far (the program's sign-out does it).
  void forgetGroups();
  // A group the server named and that was just read into the store: counted as joined and
  // announced with KWLChatGroupListUpdateNotification (main queue).
  void listGroup(const std::string& groupId);
  // Ends a group on this device: deletes its conversation and posts
  // KWLChatRemoveGroupFromYunbaNotification (main queue).
  void removeGroup(const std::string& groupId);

  // The stored messaging password (keychain), for the automatic sign-in.
  static std::optional<std::string> storedPassword();

 private:
  KWLEaseSDKHelper();
  struct Observer;
  std::shared_ptr<Observer> observer_;
  std::unique_ptr<foundation::SerialQueue> recountQueue_;
  std::shared_ptr<std::atomic<bool>> recountWaiting_;
  struct JoinedGroups;
  std::shared_ptr<JoinedGroups> joined_;
};
