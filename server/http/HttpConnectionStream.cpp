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

HttpConnectionStream::HttpConnectionStream(int fd, std::string& buffered, std::chrono::milliseconds ioTimeout,
                                           const HttpPeer& peer)
    : fd_(fd), buffered_(buffered), ioTimeout_(ioTimeout), peer_(peer) {}

HttpConnectionStream::~HttpConnectionStream() { buffered_.erase(0, consumed_); }

bool HttpConnectionStream::wait(short events) const {
  pollfd p{fd_, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(ioTimeout_.count()));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

bool HttpConnectionStream::is_readable() const { return consumed_ < buffered_.size() || wait(POLLIN); }

bool HttpConnectionStream::is_writable() const { return wait(POLLOUT); }

ssize_t HttpConnectionStream::read(char* ptr, size_t size) {
  if (consumed_ == buffered_.size()) {
    buffered_.clear();
    consumed_ = 0;
    for (;;) {
      char chunk[kReadSize];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        buffered_.append(chunk, static_cast<std::size_t>(n));
        break;
      }
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait(POLLIN)) return -1;
    }
  }
  const std::size_t n = std::min(size, buffered_.size() - consumed_);
  std::memcpy(ptr, buffered_.data() + consumed_, n);
  consumed_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t HttpConnectionStream::write(const char* ptr, size_t size) {
  for (;;) {
    const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait(POLLOUT)) return -1;
  }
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
