/*
 * Sends the sign-in, sign-out, read-me and heartbeat requests and, after a read-me reply, makes
 * the returned user the current one for messaging, push and the rest of the app. autoLoadUser
 * drives that path through readMeSuccess, the messaging hooks and, where needed,
 * registerForRemoteNotificationWithUser. The hooks and the alias state are function-local statics
 * that last for the whole process, so the hooks must be installed before the first autoLoadUser
 * reply arrives.
 */
#include "network/KWLNetworkingManager+Session.h"

#include "platform/foundation/Json.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "app/core/KWLUtility.h"
#include "app/ui/UIApplication+KWLAdditions.h"
#include "models/app/KWLUser.h"
#include "platform/services/PushClient.h"
#include "platform/ui/Device.h"

namespace {
// The two fields are kept apart because registering happens once per process, while the alias
// follows the signed-in user.
struct AliasState {
  bool registered = false;
  std::optional<std::int64_t> aliasUserID;
};
AliasState& aliasState() {
  static AliasState state;
  return state;
}

struct MessagingHooks {
  KWLNetworkingManagerSession::MessagingLogin login;
  KWLNetworkingManagerSession::MessagingNickName pushNickName;
};
MessagingHooks& messagingHooks() {
  static MessagingHooks hooks;
  return hooks;
}
}  // namespace

void KWLNetworkingManagerSession::setMessagingHooks(MessagingLogin login, MessagingNickName pushNickName) {
  // Both hooks are replaced together, so passing an empty function for one switches that step off.
  messagingHooks() = MessagingHooks{std::move(login), std::move(pushNickName)};
}

void KWLNetworkingManagerSession::readMeSuccess(KWLNetworkingManager::Success success,
                                               KWLNetworkingManager::Failure failure) {
  KWLNetworkingManager::postRequestWithPath("/api/v4/readMe", foundation::Value::object(), std::move(success),
                                            std::move(failure));
}

void KWLNetworkingManagerSession::autoLoadUser(UserSuccess success, KWLNetworkingManager::Failure failure) {
  readMeSuccess(
      [success = std::move(success)](const foundation::Value& reply) {
        // This runs before the user is checked, so the hook is called even when the reply holds no
        // user.
        if (auto& login = messagingHooks().login) {
          login(foundation::findPath(reply, "data.me.easemob_username"),
                foundation::findPath(reply, "data.me.easemob_password"));
        }
        auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(reply, "data.me"));
        if (!user) return;
        if (auto& nickName = messagingHooks().pushNickName) nickName(user->userName());
        KWLUtility::saveUpdateRemoteNotification(true);
        // The current user is set before push registration and the success block, so code run from
        // either already finds the new user.
        KWLUtility::setCurrentUser(user);
        if (kwl_hasRegisteredRemoteNotificationsWithUserDenied()) registerForRemoteNotificationWithUser(user);
        if (success) success(user);
      },
      std::move(failure));
}

void KWLNetworkingManagerSession::loginWithParams(const foundation::Value& params, KWLNetworkingManager::Success success,
                                                  KWLNetworkingManager::Failure failure) {
  KWLNetworkingManager::postRequestWithPath("/api/v4/login", params, std::move(success), std::move(failure));
}

void KWLNetworkingManagerSession::logoutSession() {
  KWLNetworkingManager::postRequestWithPath("/api/v4/logout", foundation::Value::object(), nullptr, nullptr);
}

void KWLNetworkingManagerSession::globalHeartBeatLatitude(double latitude, double longitude,
                                                          KWLNetworkingManager::Success success) {
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readHeartbeat", foundation::Value{{"location_latitude", latitude}, {"location_longitude", longitude}},
      std::move(success), nullptr);
}

void KWLNetworkingManagerSession::registerForRemoteNotificationWithUser(const std::shared_ptr<KWLUser>& user) {
  auto& state = aliasState();
  if (!state.registered) {
    // Set before the version test, so later calls skip this part whatever the system version was.
    state.registered = true;
    // The version is compared as a number: "10.2.1" reads as 10.2 and passes, whereas a text
    // comparison would place "10" before "8". A text without a leading number reads as 0 and skips
    // the registration.
    if (std::strtod(ui::Device::current().systemVersion().c_str(), nullptr) >= 8.0) {
      services::PushClient::shared()->registerForRemoteNotifications(services::RemoteNotificationTypeBadge |
                                                                     services::RemoteNotificationTypeSound |
                                                                     services::RemoteNotificationTypeAlert);
    }
  }
  // Tested only after the registration above, so a call without a user still registers for pushes
  // and leaves the alias as it was.
  if (!user || !user->userID()) return;
  // Only the latest identifier is remembered: calls for users 42, 42, 43 and 42 set the alias
  // three times, skipping just the second.
  if (state.aliasUserID == user->userID()) return;
  state.aliasUserID = user->userID();
  services::PushClient::shared()->setAlias(std::to_string(*user->userID()), nullptr);
}

// The messaging hooks are kept; only the registration flag and the alias are cleared.
void KWLNetworkingManagerSession::resetForTesting() { aliasState() = AliasState{}; }
