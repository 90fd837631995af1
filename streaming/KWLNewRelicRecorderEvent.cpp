/*
 * Builds the JSON record of one broadcaster event from a fixed text table and the shared services'
 * current user.
 */
#include "streaming/KWLNewRelicRecorderEvent.h"

#include "platform/foundation/Json.h"

#include "streaming/KWLRecorderStatisticsServices.h"

std::string KWLNewRelicRecorderEvent::eventText(std::int32_t kind) {
  static constexpr const char* kTexts[] = {
      "Create Broadcast",          "Update Broadcast",          "Start Broadcast",
      "Stop Broadcast",            "Broadcast Enter Backgroud", "Broadcast Enter Foregroud",
      "Broadcast Network Error",   "Broadcast Wifi to 3G/4G",   "Broadcast 3G/4G to Wifi",
      "Broadcast other"};
  // Kinds index the table directly, so 0 to 9 are valid.
  if (kind < 0 || kind >= static_cast<std::int32_t>(std::size(kTexts))) return "";
  return kTexts[kind];
}

nlohmann::json KWLNewRelicRecorderEvent::sendEvent(std::int32_t kind, const std::optional<std::string>& info) {
  nlohmann::json event = nlohmann::json::object();
  const auto& services = KWLRecorderStatisticsServices::shared();
  if (services.currentUserId) {
    // Without a signed-in user the key is left out, not set to null.
    if (auto id = services.currentUserId()) event["user_id"] = *id;
  }
  const std::string text = eventText(kind);
  // Kind 2 with info "abc" gives "Start Broadcast,abc".
  event["event_info"] = info ? text + "," + *info : text;
  return event;
}
