/*
 * Appends one line per verification code to a file, opening and closing it on each call, and
 * reports failure through the return value and an optional message.
 */
#include "server/accounts/SmsOutbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kwlserver {

bool SmsOutbox::deliver(const std::string& path, const std::string& callingCode, const std::string& lineNumber,
                        const std::string& code, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = "cannot open the SMS outbox " + path + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0600);
  const std::string line = "+" + callingCode + " " + lineNumber + " " + code + "\n";
  const ssize_t written = ::write(fd, line.data(), line.size());
  // Saved at once because close may overwrite errno.
  const int saved = errno;
  ::close(fd);
  if (written != static_cast<ssize_t>(line.size())) {
    // A short write sets no errno, so it is reported as EIO.
    if (error) *error = "cannot write the SMS outbox " + path + ": " + std::strerror(written < 0 ? saved : EIO);
    return false;
  }
  return true;
}

}  // namespace kwlserver
