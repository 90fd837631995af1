#include "platform/services/FakeCrashReporter.h"

namespace services {

using foundation::Value;

void FakeCrashReporter::start(const std::vector<std::string>& kits) {
  started_ = true;
  calls.record("start", Value{{"kits", kits}});
}
void FakeCrashReporter::note(const std::string& message) { calls.record("note", Value{{"message", message}}); }
void FakeCrashReporter::recordError(const foundation::Error& error) {
  calls.record("error", Value{{"domain", error.domain}, {"code", error.code}, {"message", error.message}});
}

}  // namespace services
