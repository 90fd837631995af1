#pragma once
// The broadcaster's event record. It is built and not sent anywhere. Any thread.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class KWLNewRelicRecorderEvent {
 public:
  // {"user_id", "event_info": "<event text>,<info>" or "<event text>"}; the user id comes
  // from KWLRecorderStatisticsServices::shared().
  static nlohmann::json sendEvent(std::int32_t kind, const std::optional<std::string>& info);
  // The event text of a kind ("Create Broadcast", ...); "" for an unknown kind.
  static std::string eventText(std::int32_t kind);
};
