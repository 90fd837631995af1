/*
 * Opens the path first and then judges the open descriptor, so the file examined is the one that
 * is read, even if the path is pointed elsewhere in between.
 */
#include "server/core/ServerConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kwlserver {

namespace {

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

std::string tooLarge(std::size_t maxBytes) {
  return "is larger than the " + std::to_string(maxBytes) + " bytes a configuration file may hold";
}

}  // namespace

std::optional<std::string> ServerConfigFile::read(const std::string& path, std::string* error, std::size_t maxBytes) {
  const auto fail = [&](const std::string& why) -> std::optional<std::string> {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  };
  // O_NOCTTY keeps a terminal given as the path from becoming the controlling terminal, and
  // O_CLOEXEC keeps the descriptor out of programs started by exec.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot be opened: ") + std::strerror(errno));
  // Closes the descriptor on every return below. It is made after the check of the open, so it
  // never holds a negative descriptor.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat about {};
  if (::fstat(fd, &about) != 0) return fail(std::string("cannot be examined: ") + std::strerror(errno));
  if (!S_ISREG(about.st_mode)) return fail("is " + kindOf(about.st_mode) + ", not a configuration file");
  // Refuses before reading and can tell the size; a file of exactly maxBytes passes.
  if (static_cast<std::uint64_t>(about.st_size) > maxBytes) {
    return fail(tooLarge(maxBytes) + " (it holds " + std::to_string(about.st_size) + ")");
  }
  std::string text;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal came before any data was read, so nothing is lost by reading again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    // It grew since it was examined.
    if (text.size() > maxBytes) return fail(tooLarge(maxBytes));
  }
  return text;
}

}  // namespace kwlserver
