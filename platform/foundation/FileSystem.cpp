/*
 * Reads, writes, creates, moves and removes files through POSIX calls and std::filesystem.
 * Reading, writing, creating and removing report failure as a value that carries the error number
 * and the path. Both read overloads share one bounded loop; writing first creates the parent
 * folder, then fills a temporary sibling and renames it into place. The only state kept between
 * calls is a counter that keeps temporary names apart.
 */
#include "platform/foundation/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace foundation {
namespace fs = std::filesystem;

namespace {
Error fileError(const std::string& what, const std::string& path, int err) {
  return Error{"foundation.files", err, what + " " + path + ": " + std::strerror(err)};
}
}  // namespace

Result<std::string> readFile(const std::string& path) {
  // One below max_size, so that the maxBytes + 1 in the bounded overload stays in range.
  return readFile(path, std::string().max_size() - 1);
}

Result<std::string> readFile(const std::string& path, std::size_t maxBytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fileError("cannot open", path, errno);
  std::string out;
  char buf[65536];
  for (;;) {
    // Leaves room for one byte past the bound, which tells a full file from one that is too long.
    // With maxBytes 10 and 10 bytes already read, room is 1: a read of 0 accepts the file, a read
    // of 1 makes 11 and fails below.
    const std::size_t room = maxBytes + 1 - out.size();
    ssize_t n = read(fd, buf, std::min(sizeof buf, room));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      int err = errno;
      close(fd);
      return fileError("cannot read", path, err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > maxBytes) {
      close(fd);
      return Error{"foundation.files", EFBIG,
                   path + " is larger than " + std::to_string(maxBytes) + " bytes, the limit for this file"};
    }
  }
  close(fd);
  return out;
}

Status writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
  static std::atomic<unsigned> counter{0};
  fs::path target(path);
  if (target.has_parent_path()) {
    if (auto s = createDirectories(target.parent_path().string()); !s) return s;
  }
  // The process id separates processes and the counter separates calls within one. Staying in the
  // target's folder keeps the rename on one file system, where it is atomic.
  const std::string temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fileError("cannot create", temp, errno);
  // The umask trims the mode given to open; this sets the exact bits before any byte is written.
  fchmod(fd, mode);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so each round continues from done.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      unlink(temp.c_str());
      return fileError("cannot write", temp, err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return fileError("cannot flush", temp, err);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return fileError("cannot replace", path, err);
  }
  return {};
}

Status createDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // The second test catches a path that is not a folder even when no error code was set; ENOTDIR
  // then serves as the code.
  if (ec || !fs::is_directory(path)) {
    return Error{"foundation.files", ec ? ec.value() : ENOTDIR,
                 "cannot create folder " + path + (ec ? ": " + ec.message() : ": not a folder")};
  }
  return {};
}

std::string moveAside(const std::string& path) {
  for (int n = 1; n < 1000; ++n) {
    std::string aside = path + ".corrupt-" + std::to_string(n);
    // Names in use are skipped, since rename would replace an earlier copy: with ".corrupt-1"
    // present the file becomes ".corrupt-2". A failed rename is not retried.
    if (fileExists(aside)) continue;
    if (rename(path.c_str(), aside.c_str()) == 0) return aside;
    return {};
  }
  return {};
}

bool fileExists(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a dangling link counts as missing; a folder counts as
  // existing.
  return stat(path.c_str(), &st) == 0;
}

std::uint64_t directorySize(const std::string& path) {
  std::error_code ec;
  std::uint64_t total = 0;
  if (!fs::is_directory(path, ec)) return fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Kept apart from ec, which ends the walk, so an entry whose size cannot be read is just left
    // out of the total.
    std::error_code e2;
    if (it->is_regular_file(e2)) {
      auto size = it->file_size(e2);
      if (!e2) total += size;
    }
  }
  return total;
}

Status removeRecursively(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return Error{"foundation.files", ec.value(), "cannot remove " + path + ": " + ec.message()};
  return {};
}

// "a/" and "/b" give "a/b". An empty a returns b unchanged, leading slash included, and an empty b
// leaves a with a trailing slash.
std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (out.back() != '/') out += '/';
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  out += b;
  return out;
}

}  // namespace foundation
