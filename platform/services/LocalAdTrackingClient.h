#pragma once
// Ad tracking kept on this machine: Library/Logs/adtracking.log. Any thread.
#include "platform/services/AdTrackingClient.h"
#include "platform/services/ServiceLog.h"

namespace services {

class LocalAdTrackingClient : public AdTrackingClient {
 public:
  LocalAdTrackingClient();
  void start(const std::string& appKey, const std::string& channel) override;
  void customEvent(int number) override;
  void signIn(const std::string& userId) override;
  ServiceLog& log() { return log_; }

 private:
  ServiceLog log_;
};

}  // namespace services
