/*
 * Turns analytics calls into entries of a local log and discards the append results, so callers do
 * not hear of a failed write.
 */
#include "platform/services/LocalAnalyticsClient.h"

#include "platform/foundation/Json.h"

namespace services {

using foundation::Value;

LocalAnalyticsClient::LocalAnalyticsClient() : log_("analytics") {}

void LocalAnalyticsClient::start(const std::string& appKey, const std::string& channel) {
  // Not cleared again; a second start just appends another entry.
  started_ = true;
  (void)log_.append("start", Value{{"channel", channel}, {"has_app_key", !appKey.empty()}});
}

void LocalAnalyticsClient::event(const std::string& name, const Value& attributes) {
  Value fields{{"name", name}, {"started", isStarted()}};
  // Attributes that are not a JSON object are left out, but the event is still kept.
  if (attributes.is_object()) fields["attributes"] = attributes;
  (void)log_.append("event", fields);
}

void LocalAnalyticsClient::beginLogPageView(const std::string& page) {
  (void)log_.append("page_begin", Value{{"page", page}});
}

void LocalAnalyticsClient::endLogPageView(const std::string& page) {
  (void)log_.append("page_end", Value{{"page", page}});
}

}  // namespace services
