#include "tests/support/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace kwltest {

namespace {
sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  return a;
}
}  // namespace

int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  // Binding to port 0 lets the kernel choose, and getsockname() then tells which port it took. A
  // result of 0 means failure.
  sockaddr_in a = loopback(0);
  socklen_t length = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

int freeListeningPort() {
  int low = 32768;
  if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> low;
  // Ports under the kernel's ephemeral range are preferred, because an outgoing connection is not
  // given one of them automatically. With low = 32768 the candidates are 20000 to 32767. A range
  // that starts at 20000 or lower leaves the choice to freeLoopbackPort().
  if (low > 20000) {
    std::random_device random;
    for (int attempt = 0; attempt < 50; ++attempt) {
      const int port = 20000 + static_cast<int>(random() % static_cast<unsigned>(low - 20000));
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      const sockaddr_in a = loopback(port);
      const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
      close(fd);
      if (free) return port;
    }
  }
  return freeLoopbackPort();
}

bool acceptsOnLoopback(int port) {
  const int fd = connectToLoopback(port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The caller owns the returned descriptor and has to close it; -1 means that no connection was
// made.
int connectToLoopback(int port) {
  if (port <= 0 || port > 65535) return -1;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in a = loopback(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool listensOnLoopback(int pid, int port) {
  if (pid <= 0 || port <= 0 || port > 65535) return false;
  char loopbackAddress[32], anyAddress[32];
  std::snprintf(loopbackAddress, sizeof loopbackAddress, "0100007F:%04X", port);
  std::snprintf(anyAddress, sizeof anyAddress, "00000000:%04X", port);
  // The inodes of the sockets listening there (state 0A) ...
  std::set<std::string> inodes;
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  // The first line holds the column titles.
  std::getline(tcp, line);
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    // The queue pair and the timer pair are each joined by a colon and read as one field, which
    // makes the inode the tenth.
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state == "0A" && (local == loopbackAddress || local == anyAddress)) inodes.insert(inode);
  }
  if (inodes.empty()) return false;
  // ... and whether one of them is open in the process.
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string target = std::filesystem::read_symlink(it->path(), ec).string();
    // A descriptor may be closed between the listing and this read. The error is cleared because
    // the loop condition would otherwise end the search there.
    if (ec) {
      ec.clear();
      continue;
    }
    // For "socket:[12345]", 14 characters long, substr(8, 5) gives "12345", the form in which the
    // inodes were collected.
    if (target.rfind("socket:[", 0) == 0 && inodes.count(target.substr(8, target.size() - 9))) return true;
  }
  return false;
}

}  // namespace kwltest
