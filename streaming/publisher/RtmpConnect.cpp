#include "streaming/publisher/RtmpConnect.h"

#include <arpa/inet.h>
#include <librtmp/rtmp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/Log.h"

namespace {

constexpr const char* kLog = "RtmpConnect";

using SteadyTime = std::chrono::steady_clock::time_point;

int millisecondsUntil(SteadyTime deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// The first IPv4 address of `host`, resolved by the end of `deadline`. A name lookup runs
// on a thread of its own, left to finish by itself when the deadline passes first.
std::optional<sockaddr_in> resolveHost(const std::string& host, unsigned port, SteadyTime deadline) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1) return address;
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<sockaddr_in> result;
  };
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host, port] {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::optional<sockaddr_in> result;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0 && found) {
      sockaddr_in a{};
      std::memcpy(&a, found->ai_addr, sizeof a);
      result = a;
    }
    if (found) freeaddrinfo(found);
    std::lock_guard lock(lookup->mutex);
    lookup->result = result;
    lookup->finished = true;
    lookup->done.notify_all();
  }).detach();
  std::unique_lock lock(lookup->mutex);
  if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) return std::nullopt;
  return lookup->result;
}

// A TCP connection made within the deadline; -1 on failure or when it passes.
int connectWithin(const sockaddr_in& address, SteadyTime deadline) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) {
      close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready;
    while ((ready = poll(&p, 1, millisecondsUntil(deadline))) < 0 && errno == EINTR) {
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (ready <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      close(fd);
      return -1;
    }
  }
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Shuts a socket down when a deadline passes, so that whatever librtmp is blocked in
// (handshake, connect and publish commands) returns at once. It works on its own copy of
// the descriptor, so a socket the library closed meanwhile is never mistaken for another.
class ConnectDeadline {
 public:
  ConnectDeadline(int fd, SteadyTime deadline) : fd_(dup(fd)) {
    if (fd_ < 0) return;
    thread_ = std::thread([this, deadline] {
      std::unique_lock lock(mutex_);
      if (!cancelled_.wait_until(lock, deadline, [&] { return disarmed_; })) {
        shutdown(fd_, SHUT_RDWR);
        fired_ = true;
      }
    });
  }
  ~ConnectDeadline() {
    {
      std::lock_guard lock(mutex_);
      disarmed_ = true;
    }
    cancelled_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  // Stops the watch; whether the deadline had passed.
  bool disarm() {
    std::lock_guard lock(mutex_);
    disarmed_ = true;
    cancelled_.notify_all();
    return fired_;
  }

 private:
  int fd_;
  std::mutex mutex_;
  std::condition_variable cancelled_;
  bool disarmed_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// The TCP connection of the session's host and port, made by the deadline, with the options;
// false when it could not be made in time.
bool connectSocket(RTMP* rtmp, SteadyTime deadline, const RtmpSocketOptions& options) {
  // RTMP_Connect split in two: the TCP connection is made here, bounded by the deadline,
  // and the socket's buffers are raised before the library's handshake.
  const AVal& host = rtmp->Link.hostname;
  if (host.av_len <= 0) return false;
  std::string hostName(host.av_val, static_cast<std::size_t>(host.av_len));
  const unsigned port = rtmp->Link.port ? rtmp->Link.port : 1935;
  const auto address = resolveHost(hostName, port, deadline);
  if (!address) {
    foundation::logError(kLog, "cannot resolve the push host in time");
    return false;
  }
  const int fd = connectWithin(*address, deadline);
  if (fd < 0) {
    foundation::logError(kLog, "cannot connect to the push host in time");
    return false;
  }
  // What RTMP_Connect0 would have set up.
  rtmp->m_sb.sb_socket = fd;
  rtmp->m_sb.sb_timedout = FALSE;
  rtmp->m_pausing = 0;
  rtmp->m_fDuration = 0.0;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Reads and writes that stall for the time-out fail; the library then closes the socket
  // and the next write reconnects.
  timeval timeout{};
  timeout.tv_sec = options.ioTimeoutS;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  for (int option : {SO_SNDBUF, SO_RCVBUF}) {
    if (options.minimumBufferBytes <= 0) break;
    int current = 0;
    socklen_t size = sizeof current;
    if (getsockopt(fd, SOL_SOCKET, option, &current, &size) != 0 || current < options.minimumBufferBytes) {
      const int wanted = options.minimumBufferBytes;
      setsockopt(fd, SOL_SOCKET, option, &wanted, sizeof wanted);
    }
  }
  return true;
}

}  // namespace

bool rtmpConnectWithin(RTMP* rtmp, SteadyTime deadline, const RtmpSocketOptions& options) {
  if (!rtmp || !connectSocket(rtmp, deadline, options)) return false;
  ConnectDeadline watch(rtmp->m_sb.sb_socket, deadline);
  const bool connected = RTMP_Connect1(rtmp, nullptr) && RTMP_ConnectStream(rtmp, 0);
  return !watch.disarm() && connected;
}
