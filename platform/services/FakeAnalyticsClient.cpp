#include "platform/services/FakeAnalyticsClient.h"

namespace services {

using foundation::Value;

void FakeAnalyticsClient::start(const std::string& appKey, const std::string& channel) {
  calls.record("start", Value{{"app_key", appKey}, {"channel", channel}});
}
void FakeAnalyticsClient::event(const std::string& name, const Value& attributes) {
  calls.record("event", Value{{"name", name}, {"attributes", attributes}});
}
void FakeAnalyticsClient::beginLogPageView(const std::string& page) { calls.record("page_begin", Value{{"page", page}}); }
void FakeAnalyticsClient::endLogPageView(const std::string& page) { calls.record("page_end", Value{{"page", page}}); }

}  // namespace services
