/*
 * Appends notes and errors to a local log once start has set an atomic flag, which the other
 * methods check first.
 */
#include "platform/services/LocalCrashReporter.h"

#include "platform/foundation/Json.h"

#include "platform/foundation/Log.h"

namespace services {

using foundation::Value;

LocalCrashReporter::LocalCrashReporter() : log_("crashes") {}

void LocalCrashReporter::start(const std::vector<std::string>& kits) {
  // exchange sets the flag and returns its old value in one step, so of two threads calling
  // together only one writes the entry.
  if (started_.exchange(true)) {
    foundation::logWarning("LocalCrashReporter", "start called again; ignored");
    return;
  }
  (void)log_.append("start", Value{{"kits", kits}});
}

void LocalCrashReporter::note(const std::string& message) {
  if (!isStarted()) return;
  (void)log_.append("note", Value{{"message", message}});
}

void LocalCrashReporter::recordError(const foundation::Error& error) {
  if (!isStarted()) return;
  (void)log_.append("error", Value{{"domain", error.domain}, {"code", error.code}, {"message", error.message}});
}

}  // namespace services
