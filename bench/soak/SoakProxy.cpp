#include "bench/soak/SoakProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace soak {

namespace {

constexpr std::size_t kMaxPending = 1 << 20;  // a direction stops reading beyond this

// What a direction holds before it stops reading. A rate-limited direction queues about a
// quarter of a second, like a slow link's bottleneck, so that the sender's own socket fills
// and its window closes: a megabyte would hide a throttle of a few seconds from the sender.
std::size_t pendingLimit(std::int64_t bytesPerSecond) {
  if (bytesPerSecond <= 0) return kMaxPending;
  return std::clamp<std::size_t>(static_cast<std::size_t>(bytesPerSecond / 4), 16384, kMaxPending);
}

std::int64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

struct Chunk {
  std::int64_t dueMs;
  std::string bytes;
};

// One direction of a connection: bytes read from `from`, waiting to be written to `to`.
struct Direction {
  std::deque<Chunk> pending;
  std::size_t pendingBytes = 0;
  double allowance = 0;  // bytes the rate limit lets through now
  std::int64_t allowanceAtMs = 0;
  bool readClosed = false;
};

struct Connection {
  int client = -1, target = -1;
  Direction up, down;  // up: client -> target
  bool connected = false;
  bool dead = false;
};

int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void closeConnection(Connection& c) {
  if (c.client >= 0) close(c.client);
  if (c.target >= 0) close(c.target);
  c.client = c.target = -1;
  c.dead = true;
}

// Reads what `fd` has into `d` (when there is room); false when the peer closed or failed.
bool readInto(int fd, Direction& d, int delayMs, std::size_t limit) {
  if (d.readClosed || d.pendingBytes >= limit) return true;
  char buffer[65536];
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  if (n > 0) {
    d.pending.push_back({nowMs() + delayMs, std::string(buffer, static_cast<std::size_t>(n))});
    d.pendingBytes += static_cast<std::size_t>(n);
    return true;
  }
  if (n == 0) {
    d.readClosed = true;
    return true;
  }
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// Writes what is due and allowed; false when the peer failed.
bool writeFrom(int fd, Direction& d, std::int64_t bytesPerSecond) {
  const std::int64_t now = nowMs();
  if (bytesPerSecond > 0) {
    if (d.allowanceAtMs == 0) d.allowanceAtMs = now;
    d.allowance = std::min<double>(d.allowance + double(now - d.allowanceAtMs) * double(bytesPerSecond) / 1000.0,
                                   double(bytesPerSecond) / 10.0);
    d.allowanceAtMs = now;
  }
  while (!d.pending.empty() && d.pending.front().dueMs <= now) {
    Chunk& c = d.pending.front();
    std::size_t want = c.bytes.size();
    if (bytesPerSecond > 0) {
      if (d.allowance < 1) return true;
      want = std::min(want, static_cast<std::size_t>(d.allowance));
    }
    const ssize_t n = send(fd, c.bytes.data(), want, MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (bytesPerSecond > 0) d.allowance -= double(n);
    d.pendingBytes -= static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) == c.bytes.size()) {
      d.pending.pop_front();
    } else {
      c.bytes.erase(0, static_cast<std::size_t>(n));
      return true;
    }
  }
  return true;
}

}  // namespace

SoakProxy::SoakProxy(int targetPort, const std::string& listenAddress)
    : targetPort_(targetPort), listenAddress_(listenAddress) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // A fixed receive buffer for the connections taken (they inherit it; set before listen so
  // that the window scale fits it): with the kernel's autotuning, loopback buffers grow to
  // megabytes while the network is good, and a sender would take a minute to notice a
  // throttle. 64 kB is ample for a few megabits on loopback.
  const int receiveBuffer = 65536;
  setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  socklen_t length = sizeof a;
  if (inet_pton(AF_INET, listenAddress_.c_str(), &a.sin_addr) == 1 && bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 128) == 0 &&
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
    port_ = ntohs(a.sin_port);
  }
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { run(); });
}

SoakProxy::~SoakProxy() {
  stopping_ = true;
  if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
  thread_.join();
  close(listener_);
  if (wake_[0] >= 0) close(wake_[0]);
  if (wake_[1] >= 0) close(wake_[1]);
}

void SoakProxy::setCondition(const NetworkCondition& condition) {
  {
    std::lock_guard lock(mutex_);
    condition_ = condition;
  }
  if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
}

NetworkCondition SoakProxy::condition() {
  std::lock_guard lock(mutex_);
  return condition_;
}

void SoakProxy::run() {
  std::list<Connection> connections;
  while (!stopping_) {
    const NetworkCondition now = condition();
    if (now.cut) {
      for (auto& c : connections) closeConnection(c);
    }
    connections.remove_if([](const Connection& c) { return c.dead; });

    std::vector<pollfd> fds = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    std::vector<Connection*> owners = {nullptr, nullptr};
    bool waiting = false;  // data held back by the delay or the rate limit
    for (auto& c : connections) {
      short clientEvents = 0, targetEvents = 0;
      if (!c.connected) {
        targetEvents = POLLOUT;
      } else {
        if (!c.up.readClosed && c.up.pendingBytes < pendingLimit(now.upBytesPerSecond)) clientEvents |= POLLIN;
        if (!c.down.readClosed && c.down.pendingBytes < pendingLimit(now.downBytesPerSecond)) targetEvents |= POLLIN;
        if (!c.up.pending.empty()) {
          targetEvents |= POLLOUT;
          waiting = true;
        }
        if (!c.down.pending.empty()) {
          clientEvents |= POLLOUT;
          waiting = true;
        }
      }
      fds.push_back({c.client, clientEvents, 0});
      owners.push_back(&c);
      fds.push_back({c.target, targetEvents, 0});
      owners.push_back(&c);
    }
    // Held-back data is retried every few milliseconds; POLLOUT alone would spin.
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (waiting && (now.delayMs > 0 || now.upBytesPerSecond > 0 || now.downBytesPerSecond > 0)) fds[i].events &= ~POLLOUT;
    }
    poll(fds.data(), fds.size(), waiting ? 5 : 200);
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & POLLIN) {
      while (true) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) break;
        if (now.cut) {
          close(client);
          continue;
        }
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int target = connectTo(targetPort_);
        if (target < 0) {
          close(client);
          continue;
        }
        ++connections_;
        Connection c;
        c.client = client;
        c.target = target;
        connections.push_back(std::move(c));
      }
    }
    for (std::size_t i = 2; i < fds.size(); i += 2) {
      Connection& c = *owners[i];
      if (c.dead) continue;
      const short clientRevents = fds[i].revents, targetRevents = fds[i + 1].revents;
      if (!c.connected) {
        if (targetRevents & (POLLOUT | POLLERR | POLLHUP)) {
          int error = 0;
          socklen_t length = sizeof error;
          getsockopt(c.target, SOL_SOCKET, SO_ERROR, &error, &length);
          if (error != 0) {
            closeConnection(c);
            continue;
          }
          c.connected = true;
        }
        continue;
      }
      bool ok = true;
      if (clientRevents & (POLLIN | POLLHUP | POLLERR)) ok = ok && readInto(c.client, c.up, now.delayMs, pendingLimit(now.upBytesPerSecond));
      if (targetRevents & (POLLIN | POLLHUP | POLLERR)) ok = ok && readInto(c.target, c.down, now.delayMs, pendingLimit(now.downBytesPerSecond));
      ok = ok && writeFrom(c.target, c.up, now.upBytesPerSecond);
      ok = ok && writeFrom(c.client, c.down, now.downBytesPerSecond);
      // A side that closed: once what it sent is through, the other side is closed too.
      if ((c.up.readClosed && c.up.pending.empty()) || (c.down.readClosed && c.down.pending.empty())) ok = false;
      if (!ok) closeConnection(c);
    }
  }
  for (auto& c : connections) closeConnection(c);
}

}  // namespace soak
