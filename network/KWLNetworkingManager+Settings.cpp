/*
 * Posts one changed setting per call and reads back only the part of the reply that the caller
 * needs.
 */
#include "network/KWLNetworkingManager+Settings.h"

#include "models/app/KWLUser.h"
#include "network/KWLFeatureCall.h"

using foundation::Value;
using namespace kwl_feature;
using Self = KWLNetworkingManagerSettings;

namespace {
constexpr const char* kUpdateMySettingsPath = "/api/v4/updateMySettings";
}

rx::Signal<std::shared_ptr<KWLUser>> Self::updatePreferredLanguage(const std::string& languageCode) {
  return model<KWLUser>(kUpdateMySettingsPath, Value{{"preferred_language", languageCode}}, "data.me");
}

// Shares its path with updatePreferredLanguage but yields only the acknowledgement, so a caller
// that needs the updated user must get it elsewhere.
rx::Signal<bool> Self::updateNoDisturbAtNight(bool enabled) {
  return acknowledged(kUpdateMySettingsPath, Value{{"enable_no_disturb_at_night", enabled}});
}

rx::Signal<Value> Self::updateConversationNoDisturb(std::int64_t conversationID, bool noDisturb) {
  // The flag goes as 1 or 0 here, whereas "enable_no_disturb_at_night" goes as a JSON boolean.
  return post("/api/v4/updateConversationSettings",
              Value{{"conversation_id", conversationID}, {"no_disturb", noDisturb ? 1 : 0}})
      .map([](const net::HttpReply& reply) { return rawAt(reply, "data.membership.settings_json.no_disturb"); });
}
