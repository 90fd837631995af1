/*
 * Filters log lines by level and hands them to an installed sink, or prints them to stderr when
 * there is none. Sink, level and mutex are function-local statics, so logging works even from
 * other files' static initialisers. One lock covers the whole call, sink included, so a sink must
 * not log or change the sink or level itself.
 */
#include "platform/foundation/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace foundation {
namespace {

std::mutex& logMutex() {
  static std::mutex m;
  return m;
}
LogSink& sinkSlot() {
  static LogSink sink;
  return sink;
}
LogLevel& levelSlot() {
  // KWL_LOG is read once, on first use; setLogLevel overrides it.
  static LogLevel level = [] {
    const char* env = std::getenv("KWL_LOG");
    return env && std::strcmp(env, "debug") == 0 ? LogLevel::Debug : LogLevel::Info;
  }();
  return level;
}
const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    default: return "?";
  }
}

}  // namespace

void log(LogLevel level, std::string_view component, std::string_view message) {
  std::lock_guard lock(logMutex());
  if (level < levelSlot()) return;
  if (sinkSlot()) {
    sinkSlot()(level, component, message);
    return;
  }
  std::fprintf(stderr, "[%s] %.*s: %.*s\n", levelName(level), int(component.size()), component.data(),
               int(message.size()), message.data());
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(logMutex());
  std::swap(sinkSlot(), sink);
  return sink;
}

void setLogLevel(LogLevel level) {
  std::lock_guard lock(logMutex());
  levelSlot() = level;
}

}  // namespace foundation
