#include "tests/server/live/ViewerSwarm.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
  close(epoll_);
}

std::size_t ViewerSwarm::add(std::size_t count) {
  std::size_t added = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = kwltest::connectToLoopback(port_);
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
