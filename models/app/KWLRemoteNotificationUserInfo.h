#pragma once
// A push payload as the push service delivers it, and the reading of the identifiers a push
// or an app link names. App links have the scheme "kwl", the target in the host and
// identifiers as the last path component. The routines that open what a link names are
// KWLRemoteNotificationRouting (the application shell). Main queue only.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/base/KWLBaseModel.h"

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
};
