#include "platform/services/FakeAdTrackingClient.h"

namespace services {

using foundation::Value;

void FakeAdTrackingClient::start(const std::string& appKey, const std::string& channel) {
  calls.record("start", Value{{"app_key", appKey}, {"channel", channel}});
}
void FakeAdTrackingClient::customEvent(int number) { calls.record("custom_event", Value{{"number", number}}); }
void FakeAdTrackingClient::signIn(const std::string& userId) { calls.record("sign_in", Value{{"user_id", userId}}); }

}  // namespace services
