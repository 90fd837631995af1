#include "platform/services/ServiceLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/foundation/Json.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"

namespace services {

using foundation::Value;

ServiceLog::ServiceLog(std::string name) : name_(std::move(name)) {}

std::string ServiceLog::path() const {
  return foundation::joinPath(foundation::joinPath(foundation::DataRoot::shared().root(), "Library/Logs"),
                              name_ + ".log");
}

foundation::Status ServiceLog::append(const std::string& event, const Value& fields) {
  Value line = Value::object();
  line["time"] = foundation::toUnixSeconds(foundation::Clock::current().wallNow());
  line["event"] = event;
  if (fields.is_object()) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (it.key() != "time" && it.key() != "event") line[it.key()] = it.value();
    }
  }
  std::string text = foundation::toJsonText(line) + "\n";

  std::lock_guard lock(mutex_);
  const std::string file = path();
  auto fail = [&](const std::string& what) -> foundation::Status {
    foundation::Error error{"services.log", errno, what + ": " + file};
    if (!reportedFailure_) {
      reportedFailure_ = true;
      foundation::logWarning("ServiceLog", error.message);
    }
    return error;
  };
  if (auto s = foundation::createDirectories(file.substr(0, file.rfind('/'))); !s) return s;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot open the service log");
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return fail("cannot write the service log");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return {};
}

std::vector<Value> ServiceLog::entries() const {
  std::vector<Value> out;
  std::lock_guard lock(mutex_);
  auto bytes = foundation::readFile(path());
  if (!bytes) return out;
  std::istringstream in(*bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (auto v = foundation::parseJson(line); v && v->is_object()) out.push_back(std::move(*v));
  }
  return out;
}

}  // namespace services
