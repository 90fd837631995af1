#include "tests/server/live/ViewerSwarm.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/support/LoopbackPort.h"

namespace kwltest {

namespace {

constexpr std::size_t kHeadBytes = 512;
constexpr std::size_t kTailBytes = 16;

}  // namespace

struct ViewerSwarm::Slot {
  int fd = -1;
  std::atomic<long> bytes{0};
  std::string head, tail;  // under the swarm's mutex
  bool closed = false;     // under the swarm's mutex
};

ViewerSwarm::ViewerSwarm(int port, std::string path)
    : port_(port), request_("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n") {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  thread_ = std::thread([this] { run(); });
}

ViewerSwarm::~ViewerSwarm() {
  stop_ = true;
  thread_.join();
  for (const auto& s : slots_) {
    if (s->fd >= 0) close(s->fd);
  }
  for (int fd : idle_) close(fd);
  for (int fd : silent_) close(fd);
  close(epoll_);
}

namespace {

// A socket connected to 127.0.0.1:port from 127.<net>.x.y, the address numbered `n`, or
// from 127.0.0.1 when `net` is 0; -1 when that fails.
int connectFrom(int port, std::uint32_t net, std::size_t n, int receiveBuffer = 0) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (net) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl((127u << 24) | (net << 16) | static_cast<std::uint32_t>(((n / 250) & 0xFF) << 8) |
                                 static_cast<std::uint32_t>(n % 250 + 1));
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::size_t ViewerSwarm::add(std::size_t count, bool ownAddresses) {
  std::size_t added = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = ownAddresses ? connectFrom(port_, 2, addressesUsed_++) : kwltest::connectToLoopback(port_);
    if (fd < 0) continue;
    if (send(fd, request_.data(), request_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request_.size())) {
      close(fd);
      continue;
    }
    auto slot = std::make_unique<Slot>();
    slot->fd = fd;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.ptr = slot.get();
    {
      std::lock_guard lock(mutex_);
      slots_.push_back(std::move(slot));
    }
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
    ++added;
  }
  return added;
}

std::size_t ViewerSwarm::addIdle(std::size_t count) {
  std::size_t added = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = kwltest::connectToLoopback(port_);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    idle_.push_back(fd);
    ++added;
  }
  return added;
}

std::size_t ViewerSwarm::addSilent(std::size_t count, bool ownAddresses) {
  std::size_t added = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = connectFrom(port_, ownAddresses ? 1 : 0, addressesUsed_++, 4096);
    if (fd < 0) continue;
    if (send(fd, request_.data(), request_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request_.size())) {
      close(fd);
      continue;
    }
    std::lock_guard lock(mutex_);
    silent_.push_back(fd);
    ++added;
  }
  return added;
}

ViewerSwarm::SilentAnswers ViewerSwarm::silentAnswers() const {
  std::lock_guard lock(mutex_);
  SilentAnswers answers;
  for (const int fd : silent_) {
    // The peer's end shows in the connection's state (the viewer reads nothing).
    tcp_info info{};
    socklen_t length = sizeof info;
    const bool open = getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state == TCP_ESTABLISHED;
    char head[12] = {};
    const ssize_t n = recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    const bool ok = n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, "HTTP/1.1 200", sizeof head) == 0;
    if (n == static_cast<ssize_t>(sizeof head) && !ok) {
      ++answers.refused;
    } else if (!open) {
      ++answers.closed;
    } else if (ok) {
      ++answers.ok;
    } else {
      ++answers.waiting;
    }
  }
  return answers;
}

std::size_t ViewerSwarm::size() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

std::vector<ViewerSwarm::Viewer> ViewerSwarm::viewers() const {
  std::lock_guard lock(mutex_);
  std::vector<Viewer> out;
  out.reserve(slots_.size());
  for (const auto& s : slots_) out.push_back(Viewer{s->bytes.load(), s->head, s->tail, s->closed});
  return out;
}

std::vector<long> ViewerSwarm::bytes() const {
  std::lock_guard lock(mutex_);
  std::vector<long> out;
  out.reserve(slots_.size());
  for (const auto& s : slots_) out.push_back(s->bytes.load());
  return out;
}

void ViewerSwarm::run() {
  std::vector<char> buffer(256 * 1024);
  epoll_event events[128];
  while (!stop_) {
    const int n = epoll_wait(epoll_, events, 128, 100);
    for (int i = 0; i < n; ++i) {
      Slot& s = *static_cast<Slot*>(events[i].data.ptr);
      const ssize_t got = recv(s.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (got > 0) {
        s.bytes += got;
        const std::size_t size = static_cast<std::size_t>(got);
        std::lock_guard lock(mutex_);
        if (s.head.size() < kHeadBytes) s.head.append(buffer.data(), std::min(size, kHeadBytes - s.head.size()));
        s.tail.append(buffer.data() + (size > kTailBytes ? size - kTailBytes : 0), std::min(size, kTailBytes));
        if (s.tail.size() > kTailBytes) s.tail.erase(0, s.tail.size() - kTailBytes);
      } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, s.fd, nullptr);
        std::lock_guard lock(mutex_);
        s.closed = true;
        ++closed_;
      }
    }
  }
}

}  // namespace kwltest
