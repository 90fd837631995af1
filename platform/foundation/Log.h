#pragma once
// One-line logs to stderr, or to a sink that tests install. Any thread.
#include <functional>
#include <string>
#include <string_view>

namespace foundation {

enum class LogLevel { Unknown = 0, Debug, Info, Warning, Error };

// `component` names the object the line comes from ("UserDefaults", "HttpClient").
void log(LogLevel level, std::string_view component, std::string_view message);
inline void logInfo(std::string_view component, std::string_view message) { log(LogLevel::Info, component, message); }
inline void logWarning(std::string_view component, std::string_view message) { log(LogLevel::Warning, component, message); }
inline void logError(std::string_view component, std::string_view message) { log(LogLevel::Error, component, message); }

using LogSink = std::function<void(LogLevel, std::string_view component, std::string_view message)>;
// Replaces the sink; an empty function restores stderr. Returns the previous sink.
LogSink setLogSink(LogSink sink);
// Lines below this level are dropped (default Info; KWL_LOG=debug lowers it).
void setLogLevel(LogLevel level);

}  // namespace foundation
