/*
 * Records each ad tracking call as a named entry of a local log and discards the append results,
 * so callers do not hear of a failed write.
 */
#include "platform/services/LocalAdTrackingClient.h"

#include "platform/foundation/Json.h"

#include "platform/foundation/Log.h"

namespace services {

using foundation::Value;

LocalAdTrackingClient::LocalAdTrackingClient() : log_("adtracking") {}

// The key itself stays out of the entry; only whether it was non-empty is kept.
void LocalAdTrackingClient::start(const std::string& appKey, const std::string& channel) {
  (void)log_.append("start", Value{{"channel", channel}, {"has_app_key", !appKey.empty()}});
}

void LocalAdTrackingClient::customEvent(int number) {
  // Numbers start at 1: 0 gives a warning and no entry.
  if (number < 1) {
    foundation::logWarning("LocalAdTrackingClient", "custom event number below 1 refused: " + std::to_string(number));
    return;
  }
  (void)log_.append("custom_event", Value{{"number", number}});
}

void LocalAdTrackingClient::signIn(const std::string& userId) {
  (void)log_.append("sign_in", Value{{"user_id", userId}});
}

}  // namespace services
