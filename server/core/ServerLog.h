#pragma once
// The server's log: one line per event, with the UTC time and the component that wrote
// it, to standard error and, when opened, to a file in the data folder. Lines never hold
// a signing key, session key or stream credential; the development verification code is
// the one secret written on purpose (the person signing in reads it here). Any thread.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kwlserver {

class ServerLog {
 public:
  using Sink = std::function<void(const std::string& line)>;

  ServerLog() = default;
  ~ServerLog();
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  // What the file may hold before it is moved to `path`.1 (replacing the one there) and a new
  // one begun, so the log takes at most twice this on disk however many requests come.
  static constexpr std::int64_t kDefaultFileBytes = 64LL << 20;
  // A line's message past this is cut (with "…" and its full length named).
  static constexpr std::size_t kMaxMessageBytes = 4096;

  // Appends lines to `path` from now on as well, moving it aside past `maxBytes` (at least
  // 4 KiB); false when it cannot be opened.
  bool openFile(const std::string& path, std::int64_t maxBytes = kDefaultFileBytes);
  // Also hands every line to `sink` (tests read the log this way).
  void setSink(Sink sink);
  // Whether lines go to standard error (on by default).
  void setEchoToStderr(bool echo);

  void info(std::string_view component, std::string_view message);
  void warning(std::string_view component, std::string_view message);
  void error(std::string_view component, std::string_view message);

 private:
  void write(std::string_view level, std::string_view component, std::string_view message);
  // Under mutex_: the file to remove once it is let go ("" for none).
  std::string turnFile();
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::int64_t maxBytes_ = kDefaultFileBytes;
  std::int64_t fileBytes_ = 0;
  Sink sink_;
  bool echo_ = true;
};

}  // namespace kwlserver
