/*
 * Turns a link or an id into something on screen. openURL chooses a routine by the link's host;
 * the broadcast and user routines then ask the server for the object and show it from the reply,
 * while the conversation list is reached by a notification. The three routines that open something
 * do nothing unless autoLoginBefore holds, so that test need not be repeated by callers.
 */
#include "shell/KWLRemoteNotificationRouting.h"

#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "profile/KWLProfileCardView.h"
#include "shell/KWLAppDelegate.h"
#include "shell/KWLTabBarViewController.h"

void KWLRemoteNotificationRouting::openURL(std::string_view url) {
  const auto host = KWLURLParts::parse(url).host;
  if (host == "broadcasts") {
    // Inactive is passed because the routine presents for that state alone. An id that could not
    // be read is dropped there.
    showPlayerViewControllerWithBroadcastID(KWLRemoteNotificationUserInfo::parseBroadcastIDFromURL(url), std::nullopt, ui::ApplicationState::Inactive);
  } else if (host == "users") {
    showUsersWithUserID(KWLRemoteNotificationUserInfo::parseUserIDFromURL(url));
  } else if (host == "messages") {
    jumpToConversationListVC();
  }
}

void KWLRemoteNotificationRouting::readBroadcastWithBroadcastID(
    std::int64_t broadcastID, std::function<void(std::shared_ptr<KWLBroadcast>)> result) {
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readBroadcast", foundation::Value{{"broadcast_id", broadcastID}},
      [result = std::move(result)](const foundation::Value& reply) {
        auto broadcast = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(foundation::findPath(reply, "data.broadcast"));
        // The callback runs only when the reply holds a readable broadcast, so callers cannot
        // count on being called back.
        if (broadcast && result) result(broadcast);
      },
      nullptr);
}

void KWLRemoteNotificationRouting::showPlayerViewControllerWithBroadcastID(std::optional<std::int64_t> broadcastID,
                                                                            std::optional<std::string>,
                                                                            ui::ApplicationState state) {
  if (!KWLUtility::autoLoginBefore() || !broadcastID || *broadcastID == 0) return;
  readBroadcastWithBroadcastID(*broadcastID, [state](std::shared_ptr<KWLBroadcast> broadcast) {
    // This is the state at the time of the call, not of the reply. In other states the broadcast
    // is still requested but not shown.
    if (state != ui::ApplicationState::Inactive) return;
    // Looked up when the reply arrives, since the root may have changed while the request ran.
    if (auto tabBar = KWLAppDelegate::currentTabBarViewController()) {
      tabBar->showPlayerViewControllerWithBroadcast(broadcast, 0);
    }
  });
}

void KWLRemoteNotificationRouting::showUsersWithUserID(std::optional<std::int64_t> userID) {
  // Zero counts as no id, like an empty one; the emptiness test comes before the dereference.
  if (!KWLUtility::autoLoginBefore() || !userID || *userID == 0) return;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readUser", foundation::Value{{"user_id", *userID}},
      [](const foundation::Value& reply) {
        auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(reply, "data.user"));
        if (user) KWLProfileCardView::showProfileCardWithUser(user, nullptr);
      },
      nullptr);
}

void KWLRemoteNotificationRouting::jumpToConversationListVC() {
  if (!KWLUtility::autoLoginBefore()) return;
  foundation::NotificationCenter::defaultCenter().post(KWLShowConversationListNotification);
}
