// The application delegate's part in remote notifications: the device token, the
// notification settings, and the receipt and routing of a push.
#include "platform/foundation/Json.h"

#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "chat/KWLEaseSDKHelper.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/PermissionCenter.h"
#include "settings/KWLAuthorizationView.h"
#include "shell/KWLAppDelegate.h"
#include "shell/KWLRemoteNotificationRouting.h"
#include "shell/KWLTabBarViewController.h"

// One token callback from the push client does the work of two handlers. The registration flag and
// the enabled types go to the application object first, because the second handler is given the
// types read back from there.
void KWLAppDelegate::pushClientDidRegister(const std::string& deviceToken) {
  auto& app = ui::Application::shared();
  auto push = services::PushClient::shared();
  app.setRegisteredForRemoteNotifications(true);
  const bool allowed = services::PermissionCenter::shared()->isGranted(services::PermissionKind::Notifications);
  // Without the permission the types count as 0, whatever the push client has registered, and 0
  // keeps applicationDidRegisterUserNotificationSettings() from hiding the authorization view.
  app.setEnabledRemoteNotificationTypes(allowed ? push->registeredTypes() : 0);
  applicationDidRegisterForRemoteNotificationsWithDeviceToken(deviceToken);
  applicationDidRegisterUserNotificationSettings(app.enabledRemoteNotificationTypes());
}

void KWLAppDelegate::pushClientDidReceiveRemoteNotification(const foundation::Value& payload) {
  applicationDidReceiveRemoteNotification(payload, nullptr);
}

void KWLAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::string& deviceToken) {
  services::PushClient::shared()->registerDeviceToken(deviceToken);
  KWLEaseSDKHelper::shareHelper().chatApplicationDidRegisterForRemoteNotificationsWithDeviceToken(deviceToken);
}

void KWLAppDelegate::applicationDidRegisterUserNotificationSettings(unsigned types) {
  KWLAuthorizationView::shareInstance()->updateAuthorizationState();
  if (types != 0 && !KWLAuthorizationView::checkAuthorizationInfo(3)) {
    KWLAuthorizationView::hideAuthorizationViewCompletion(nullptr);
  }
}

void KWLAppDelegate::applicationDidReceiveRemoteNotification(const foundation::Value& userInfo,
                                                             std::function<void(KWLBackgroundFetchResult)> completion) {
  // The payload is routed only if it maps to a model, but the push client gets the raw payload
  // either way. The application state is read here, on arrival, since a later reading could no
  // longer tell a tap from a push that came in while the app was open.
  auto info = KWLBaseModel::objectWithKeyValues<KWLRemoteNotificationUserInfo>(userInfo);
  if (info) receiveRemoteNotificationUserInfo(*info, ui::Application::shared().state());
  services::PushClient::shared()->handleRemoteNotification(userInfo);
  if (completion) completion(KWLBackgroundFetchResult::NewData);
}

void KWLAppDelegate::receiveRemoteNotificationUserInfo(const KWLRemoteNotificationUserInfo& info,
                                                       ui::ApplicationState state) {
  // The URL is tested for presence here and for length and characters next, so the parser below
  // gets only links that passed both.
  if (!KWLUtility::autoLoginBefore() || info.action() != "open_url" || !info.url()) return;
  if (!isAcceptableLink(*info.url())) return;
  const auto parts = KWLURLParts::parse(*info.url());
  if (parts.scheme != "kwl") return;
  // Inactive is taken as the sign of a tap on the notification. User and message pushes act only
  // then, and not during a purchase. A broadcast push is handed the raw state instead, because it
  // also has something to show while the app is active.
  const bool tapped = state == ui::ApplicationState::Inactive && !purchasing_;
  if (parts.host == "broadcasts") {
    showPlayerViewControllerWithBroadcastID(info.broadcastID(), info.alert(), state);
  } else if (parts.host == "users") {
    if (tapped) showUsersWithUserID(info.userID());
  } else if (parts.host == "messages") {
    if (tapped) jumpToConversationListVC();
  } else if (info.type() == "new_follower") {
    // Reached only for a kwl link with none of the three hosts above. The flag is set before the
    // post, so an observer that reads it sees true.
    KWLPreferences::sharedInstance().setHaveNewFollower(true);
    foundation::NotificationCenter::defaultCenter().post(KWLHaveNewFollowerNotification);
  }
}

void KWLAppDelegate::readBroadcastWithBroadcastID(std::int64_t broadcastID,
                                                  std::function<void(std::shared_ptr<KWLBroadcast>)> result) {
  KWLRemoteNotificationRouting::readBroadcastWithBroadcastID(broadcastID, std::move(result));
}

void KWLAppDelegate::showPlayerViewControllerWithBroadcastID(std::optional<std::int64_t> broadcastID,
                                                             std::optional<std::string> title,
                                                             ui::ApplicationState state) {
  // An ID of 0 counts as no ID.
  if (!KWLUtility::autoLoginBefore() || !broadcastID || *broadcastID == 0) return;
  std::weak_ptr<KWLAppDelegate> weak = weak_from_this();
  // The answer may come after the user has signed out or begun to pay, so the delegate, the tab
  // bar and the purchase flag are checked at that time. The state is still the one of the push's
  // arrival: Inactive opens the player, Active shows the broadcast with the push's title, and any
  // other state shows nothing.
  readBroadcastWithBroadcastID(*broadcastID, [weak, title, state](std::shared_ptr<KWLBroadcast> broadcast) {
    auto self = weak.lock();
    if (!self) return;
    auto tabBar = self->tabBarViewController();
    if (!tabBar) return;
    if (state == ui::ApplicationState::Inactive) {
      if (!self->isUserPurchasing()) tabBar->showPlayerViewControllerWithBroadcast(broadcast, 0);
    } else if (state == ui::ApplicationState::Active) {
      broadcast->setRemoteNotificationTitle(title);
      tabBar->showPlayerViewControllerWhenReceiveRemoteNotificationWithBroadcast(broadcast);
    }
  });
}

void KWLAppDelegate::showUsersWithUserID(std::optional<std::int64_t> userID) {
  KWLRemoteNotificationRouting::showUsersWithUserID(userID);
}

void KWLAppDelegate::jumpToConversationListVC() { KWLRemoteNotificationRouting::jumpToConversationListVC(); }
