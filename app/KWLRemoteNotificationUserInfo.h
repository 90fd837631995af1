#pragma once
// A push payload as the push service delivers it, and the routines that open what a push
// or an app link names: a broadcast in the player (through the root tab bar), a user's
// profile card, the conversation list. App links have the scheme "kwl", the target in the
// host and identifiers as the last path component. Main queue only.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/KWLBaseModel.h"
#include "platform/ui/Application.h"

class KWLBroadcast;

inline constexpr const char* KWLHaveNewFollowerNotification = "KWLHaveNewFollowerNotification";
inline constexpr const char* KWLShowConversationListNotification = "KWLShowConversationListNotification";

// The parts of a URL the routing reads. pathComponents begins with "/" when there is a path.
struct KWLURLParts {
  std::string scheme;
  std::string host;
  std::vector<std::string> pathComponents;
  std::string lastPathComponent() const { return pathComponents.empty() ? std::string() : pathComponents.back(); }
  static KWLURLParts parse(std::string_view url);
};

class KWLRemoteNotificationUserInfo : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, pushMessageID)  // "_j_msgid"
  KWL_READONLY_PROPERTY(std::optional<std::string>, action)          // "action"
  KWL_READONLY_PROPERTY(std::optional<std::string>, alert)           // "aps.alert"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, badge)          // "badge"
  KWL_READONLY_PROPERTY(std::optional<std::string>, sound)           // "sound"
  KWL_READONLY_PROPERTY(std::optional<std::string>, url)             // "url"
  KWL_READONLY_PROPERTY(std::optional<std::string>, type)            // "type"

  std::optional<std::int64_t> broadcastID() const;
  std::optional<std::int64_t> userID() const;

  // The last path component as a 64-bit integer (leading digits, 0 without any) when the
  // host is "broadcasts", "users" or "live_broadcast_of_user" respectively; else nullopt.
  static std::optional<std::int64_t> parseBroadcastIDFromURL(std::string_view url);
  static std::optional<std::int64_t> parseUserIDFromURL(std::string_view url);
  static std::optional<std::int64_t> parseUserIDFromBroadcastUserURL(std::string_view url);
  // Leading digits of a text as a 64-bit integer (an optional sign; 0 without digits).
  static std::int64_t longLongValue(std::string_view text);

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
