#pragma once
// A recording analytics client for tests: calls "start" {app_key, channel},
// "event" {name, attributes}, "page_begin" {page}, "page_end" {page}. Any thread.
#include "platform/services/AnalyticsClient.h"
#include "platform/services/CallLog.h"

namespace services {

class FakeAnalyticsClient : public AnalyticsClient {
 public:
  void start(const std::string& appKey, const std::string& channel) override;
  void event(const std::string& name, const foundation::Value& attributes) override;
  void beginLogPageView(const std::string& page) override;
  void endLogPageView(const std::string& page) override;

  CallLog calls;
};

}  // namespace services
