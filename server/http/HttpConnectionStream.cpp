/*
 * Carries one request and its answer between cpp-httplib and a non-blocking socket. Reads copy
 * from a buffer owned by the caller and refill it from the socket when it runs out, first sending
 * any gathered answer bytes. Writes collect in out_, where outSent_ marks how much has already
 * left. Once a send fails, failed_ stays set and later writes fail too.
 */
#include "server/http/HttpConnectionStream.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kwlserver {

namespace {
constexpr std::size_t kReadSize = 16 * 1024;
}

// `buffered` and `peer` are held by reference and must outlive the stream.
HttpConnectionStream::HttpConnectionStream(int fd, std::string& buffered, std::chrono::milliseconds ioTimeout,
                                           const HttpPeer& peer, BodyPace pace, int stopSignal)
    : fd_(fd),
      stopSignal_(stopSignal),
      buffered_(buffered),
      ioTimeout_(ioTimeout),
      peer_(peer),
      pace_(pace),
      start_(std::chrono::steady_clock::now()) {}

// Drops only what was read, so the caller's buffer then begins with the first byte this request
// left unread.
HttpConnectionStream::~HttpConnectionStream() { buffered_.erase(0, consumed_); }

bool HttpConnectionStream::wait(short events, std::chrono::milliseconds timeout) const {
  pollfd p[2] = {{fd_, events, 0}, {stopSignal_, POLLIN, 0}};
  const nfds_t count = stopSignal_ >= 0 ? 2 : 1;
  for (;;) {
    // poll() takes a negative time-out as no limit, so it is raised to zero.
    const int n = ::poll(p, count, static_cast<int>(std::max<std::int64_t>(0, timeout.count())));
    // The stop signal wins even when the socket is ready too. An error or hang-up on the socket
    // also counts as ready, and the next recv or send reports it.
    if (n > 0) return count < 2 || p[1].revents == 0;
    if (n == 0 || errno != EINTR) return false;
  }
}

bool HttpConnectionStream::waitToRead() const {
  using namespace std::chrono;
  // Rounded up, so that a wait that ends at the pace's limit finds the body behind it.
  const auto left = ceil<milliseconds>(pace_.due(start_, received_) - steady_clock::now());
  if (left <= milliseconds::zero()) return false;
  return wait(POLLIN, std::min(ioTimeout_, left));
}

bool HttpConnectionStream::is_readable() const {
  if (consumed_ < buffered_.size()) return true;
  // What waits to be sent may be what the client waits for before it sends more.
  if (!sendGathered()) return false;
  return waitToRead();
}

// Writes are gathered, never waited for.
bool HttpConnectionStream::is_writable() const { return !failed_; }

ssize_t HttpConnectionStream::read(char* ptr, size_t size) {
  if (consumed_ == buffered_.size()) {
    if (!flush()) return -1;
    buffered_.clear();
    // Reset together with the clear, or the destructor would erase bytes received later that
    // nobody has read.
    consumed_ = 0;
    for (;;) {
      char chunk[kReadSize];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        buffered_.append(chunk, static_cast<std::size_t>(n));
        received_ += static_cast<std::uint64_t>(n);
        break;
      }
      if (n == 0) {
        readFailed_ = true;
        return 0;
      }
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitToRead()) {
        readFailed_ = true;
        return -1;
      }
    }
  }
  // What does not fit stays for later calls: of 16384 bytes received, a read of 4096 leaves 12288,
  // which need no socket call.
  const std::size_t n = std::min(size, buffered_.size() - consumed_);
  std::memcpy(ptr, buffered_.data() + consumed_, n);
  consumed_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t HttpConnectionStream::write(const char* ptr, size_t size) {
  if (failed_) return -1;
  out_.append(ptr, size);
  if (unsent() >= kFlushSize && !sendWithoutWaiting()) return -1;
  return static_cast<ssize_t>(size);
}

bool HttpConnectionStream::sendWithoutWaiting() {
  while (!failed_ && outSent_ < out_.size()) {
    const ssize_t n = ::send(fd_, out_.data() + outSent_, out_.size() - outSent_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      outSent_ += static_cast<std::size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else if (errno != EINTR) {
      failed_ = true;
    }
  }
  // Keep what is sent from growing the buffer without end.
  if (outSent_ == out_.size() || outSent_ >= kFlushSize) {
    out_.erase(0, outSent_);
    outSent_ = 0;
  }
  return !failed_;
}

std::string HttpConnectionStream::takeUnsent() {
  // Without the part already sent, so whoever sends the rest starts at exactly the next byte.
  out_.erase(0, outSent_);
  outSent_ = 0;
  std::string rest = std::move(out_);
  out_.clear();
  return rest;
}

// Starts after what sendWithoutWaiting() already sent. out_ is emptied on failure as well, so
// outSent_ can go back to zero at the start.
bool HttpConnectionStream::sendGathered() const {
  std::size_t sent = outSent_;
  outSent_ = 0;
  while (!failed_ && sent < out_.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE, which by default
    // ends the process.
    const ssize_t n = ::send(fd_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
    } else if (errno != EINTR && ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait(POLLOUT, ioTimeout_))) {
      failed_ = true;
    }
  }
  out_.clear();
  return !failed_;
}

void HttpConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = peer_.remoteIp;
  port = peer_.remotePort;
}

void HttpConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  ip = peer_.localIp;
  port = peer_.localPort;
}

}  // namespace kwlserver
