#pragma once
// A recording ad-tracking client for tests: "start" {app_key, channel},
// "custom_event" {number}, "sign_in" {user_id}. Any thread.
#include "platform/services/AdTrackingClient.h"
#include "platform/services/CallLog.h"

namespace services {

class FakeAdTrackingClient : public AdTrackingClient {
 public:
  void start(const std::string& appKey, const std::string& channel) override;
  void customEvent(int number) override;
  void signIn(const std::string& userId) override;

  CallLog calls;
};

}  // namespace services
