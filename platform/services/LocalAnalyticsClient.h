#pragma once
// Analytics kept on this machine: every call becomes a line of Library/Logs/analytics.log.
// The app key itself is not written. Any thread.
#include <atomic>
#include <string>

#include "platform/services/AnalyticsClient.h"
#include "platform/services/ServiceLog.h"

namespace services {

class LocalAnalyticsClient : public AnalyticsClient {
 public:
  LocalAnalyticsClient();
  void start(const std::string& appKey, const std::string& channel) override;
  void event(const std::string& name, const foundation::Value& attributes) override;
  void beginLogPageView(const std::string& page) override;
  void endLogPageView(const std::string& page) override;

  bool isStarted() const { return started_.load(); }
  ServiceLog& log() { return log_; }

 private:
  ServiceLog log_;
  std::atomic<bool> started_{false};
};

}  // namespace services
