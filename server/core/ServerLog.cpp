#include "server/core/ServerLog.h"

#include "server/core/LogHold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace kwlserver {

namespace {

std::string utcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return text;
}

// Control characters from clients would split or garble a line.
std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
  return out;
}

}  // namespace

ServerLog::~ServerLog() {
  if (file_) std::fclose(file_);
}

namespace {

// The owner's alone, like the database: the log names users and what they do.
std::FILE* openForAppending(const std::string& path, std::int64_t* size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  ::fchmod(fd, 0600);
  struct stat st {};
  *size = ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
  std::FILE* file = ::fdopen(fd, "a");
  if (!file) ::close(fd);
  return file;
}

}  // namespace

bool ServerLog::openFile(const std::string& path, std::int64_t maxBytes) {
  std::int64_t size = 0;
  std::FILE* file = openForAppending(path, &size);
  if (!file) return false;
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = file;
  path_ = path;
  maxBytes_ = std::max<std::int64_t>(maxBytes, 4096);
  fileBytes_ = size;
  return true;
}

std::string ServerLog::turnFile() {
  // The full file becomes the previous one and lines go on in a new file; where the new one
  // cannot be made, lines go on in the old one as before. The previous one before it is moved
  // aside first and left to the caller to remove once the log's lock is let go: freeing a file
  // of maxBytes can keep the file system a while, and every request waits for this lock.
  const std::string previous = path_ + ".1", aside = path_ + ".1.old";
  const bool movedAside = ::rename(previous.c_str(), aside.c_str()) == 0;
  if (::rename(path_.c_str(), previous.c_str()) != 0) {
    if (movedAside) ::rename(aside.c_str(), previous.c_str());
    return {};
  }
  std::int64_t size = 0;
  std::FILE* file = openForAppending(path_, &size);
  if (file) {
    std::fclose(file_);
    file_ = file;
    fileBytes_ = size;
  }
  return movedAside ? aside : std::string();
}

void ServerLog::setSink(Sink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void ServerLog::setEchoToStderr(bool echo) {
  std::lock_guard lock(mutex_);
  echo_ = echo;
}

void ServerLog::info(std::string_view component, std::string_view message) { write("info", component, message); }
void ServerLog::warning(std::string_view component, std::string_view message) { write("warning", component, message); }
void ServerLog::error(std::string_view component, std::string_view message) { write("error", component, message); }

void ServerLog::write(std::string_view level, std::string_view component, std::string_view message) {
  if (LogHold::took(*this, level, component, message)) return;
  std::string line = utcNow();
  line.append(" ").append(level).append(" [").append(component).append("] ");
  if (message.size() > kMaxMessageBytes) {
    std::string cut = oneLine(message.substr(0, kMaxMessageBytes));
    // Not in the middle of a UTF-8 character.
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xC0) cut.pop_back();
    line.append(cut).append("… (" + std::to_string(message.size()) + " bytes)");
  } else {
    line.append(oneLine(message));
  }
  std::string dropped;  // the log before the previous one, removed once the lock is let go
  {
    std::lock_guard lock(mutex_);
    if (echo_) std::fprintf(stderr, "%s\n", line.c_str());
    if (file_) {
      const auto bytes = static_cast<std::int64_t>(line.size() + 1);
      if (fileBytes_ > 0 && fileBytes_ + bytes > maxBytes_) dropped = turnFile();
      std::fprintf(file_, "%s\n", line.c_str());
      std::fflush(file_);
      fileBytes_ += bytes;
    }
    if (sink_) sink_(line);
  }
  if (!dropped.empty()) ::unlink(dropped.c_str());
}

}  // namespace kwlserver
