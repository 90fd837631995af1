#pragma once
// The session calls of the API client: reading the signed-in user back (and wiring the
// messaging and push services to that user), the plain sign-in and read-me requests, the
// global heartbeat and the push alias. Every request is a signed POST of
// KWLNetworkingManager, so the session key, headers, signature and 401 rule apply.
// Main queue only; an absent block is not called.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "network/KWLNetworkingManager.h"

class KWLUser;

class KWLNetworkingManagerSession {
 public:
  using UserSuccess = std::function<void(const std::shared_ptr<KWLUser>& user)>;

  // POST "/api/v4/readMe"; hands the messaging credentials to the messaging hub, then,
  // when the reply holds a user: push nickname, update notifications on, current user,
  // push registration when the user switched every type off, and the success block.
  // A reply without a user calls neither block.
  static void autoLoadUser(UserSuccess success, KWLNetworkingManager::Failure failure);
  static void readMeSuccess(KWLNetworkingManager::Success success, KWLNetworkingManager::Failure failure);
  // POST "/api/v4/login" with the caller's parameters unchanged.
  static void loginWithParams(const foundation::Value& params, KWLNetworkingManager::Success success,
                              KWLNetworkingManager::Failure failure);
  // POST "/api/v4/logout" with the stored session key, which the server then ends so that no
  // copy of it signs anybody in; call before the key is forgotten. Fire and forget.
  static void logoutSession();
  // POST "/api/v4/readHeartbeat"; a failure is dropped.
  static void globalHeartBeatLatitude(double latitude, double longitude, KWLNetworkingManager::Success success);
  // At the first call of the process: registers for badge, sound and alert pushes (system
  // version 8.0 or later). Then sets the push alias to the user's identifier, once per
  // identifier and run.
  static void registerForRemoteNotificationWithUser(const std::shared_ptr<KWLUser>& user);

  // The messaging client (chat/) is built on this layer, so the session reaches it through
  // two hooks that the application shell installs at start-up (KWLAppDelegate::installShellHooks):
  // the sign-in with the messaging credentials of the readMe reply, and the push nickname.
  // Without them autoLoadUser skips both steps.
  using MessagingLogin = std::function<void(const foundation::Value* username, const foundation::Value* password)>;
  using MessagingNickName = std::function<void(const std::optional<std::string>& nickName)>;
  static void setMessagingHooks(MessagingLogin login, MessagingNickName pushNickName);

  // Forgets the one-time registration and the alias set in this run (tests).
  static void resetForTesting();
};
