#pragma once
// The hub of the instant-messaging client for the rest of the program: start-up with the
// messaging keys of the configuration, the device token, the messaging sign-in with the
// credentials the server hands out, sign-out with retries, the unread count and the
// "signed in on another device" notice.
//
// Threads: main queue. Blocking client calls run on foundation::globalQueue(); their
// results and notifications come back on the main queue.
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// Posted (no object) when the messaging cloud reports a sign-in of this account elsewhere.
inline constexpr const char* KWLEaseLoginFromOtherDevice = "KWLEaseLoginFromOtherDevice";
// Posted after a recount; userInfo {"count": unread messages}.
inline constexpr const char* KWLMessageNumberNotification = "KWLMessageNumberNotification";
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
  // Recounts the unread messages and posts KWLMessageNumberNotification.
  void didUnreadMessagesCountChanged();
  // Both credentials must be texts; anything else (absent, null, a number) does nothing.
  // The password is kept in the keychain store, never in the plain defaults.
  void loginWithUsername(const foundation::Value* username, const foundation::Value* password);
  // With `unbind`, forgets the stored credentials and chat groups first; then signs out on
  // the global queue, trying up to two more times while the sign-out fails.
  void logoutWithUUIDUnbind(bool unbind);

  // The stored messaging password (keychain), for the automatic sign-in.
  static std::optional<std::string> storedPassword();

 private:
  KWLEaseSDKHelper();
  struct Observer;
  std::shared_ptr<Observer> observer_;
};
