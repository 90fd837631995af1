#pragma once
// Crash reporting kept on this machine: Library/Logs/crashes.log. Notes and errors
// before start() are dropped, as the kit would. Any thread.
#include <atomic>

#include "platform/services/CrashReporter.h"
#include "platform/services/ServiceLog.h"

namespace services {

class LocalCrashReporter : public CrashReporter {
 public:
  LocalCrashReporter();
  void start(const std::vector<std::string>& kits) override;
  bool isStarted() const override { return started_.load(); }
  void note(const std::string& message) override;
  void recordError(const foundation::Error& error) override;
  ServiceLog& log() { return log_; }

 private:
  ServiceLog log_;
  std::atomic<bool> started_{false};
};

}  // namespace services
