#pragma once
// The routines that open what a push or an app link names: a broadcast in the player
// (through the root tab bar), a user's profile card, the conversation list. Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Application.h"

class KWLBroadcast;

struct KWLRemoteNotificationRouting {
  // Routes a link that brought the application to the front: "broadcasts", "users",
  // "messages"; other hosts do nothing. The scheme is not examined.
  static void openURL(std::string_view url);

  // The shared routines (the router's form: the player opens without the purchase test).
  static void readBroadcastWithBroadcastID(std::int64_t broadcastID,
                                           std::function<void(std::shared_ptr<KWLBroadcast>)> result);
  static void showPlayerViewControllerWithBroadcastID(std::optional<std::int64_t> broadcastID,
                                                      std::optional<std::string> title, ui::ApplicationState state);
  static void showUsersWithUserID(std::optional<std::int64_t> userID);
  static void jumpToConversationListVC();
};
