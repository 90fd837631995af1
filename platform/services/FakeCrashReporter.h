#pragma once
// A recording crash reporter for tests: "start" {kits}, "note" {message},
// "error" {domain, code, message}. Any thread.
#include <atomic>

#include "platform/services/CallLog.h"
#include "platform/services/CrashReporter.h"

namespace services {

class FakeCrashReporter : public CrashReporter {
 public:
  void start(const std::vector<std::string>& kits) override;
  bool isStarted() const override { return started_.load(); }
  void note(const std::string& message) override;
  void recordError(const foundation::Error& error) override;

  CallLog calls;

 private:
  std::atomic<bool> started_{false};
};

}  // namespace services
