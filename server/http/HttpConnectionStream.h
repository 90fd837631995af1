#pragma once
// One connection of the HTTP front as cpp-httplib's Stream, for a worker that answers one
// request on it: reads come first from the bytes the front already received (`buffered`,
// which keeps whatever the request leaves unread for the next one, so pipelined requests
// are not lost), then from the non-blocking socket, each wait bounded by `ioTimeout`;
// writes wait for room as long. The socket stays open: the front owns it. One thread.
#include <httplib.h>

#include <chrono>
#include <string>

namespace kwlserver {

struct HttpPeer {
  std::string remoteIp, localIp;
  int remotePort = 0, localPort = 0;
};

class HttpConnectionStream : public httplib::Stream {
 public:
  HttpConnectionStream(int fd, std::string& buffered, std::chrono::milliseconds ioTimeout, const HttpPeer& peer);
  ~HttpConnectionStream() override;

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  // Waits until the socket has `events` (POLLIN or POLLOUT) or the time-out passes.
  bool wait(short events) const;

  const int fd_;
  std::string& buffered_;
  std::size_t consumed_ = 0;  // bytes of buffered_ already read
  const std::chrono::milliseconds ioTimeout_;
  const HttpPeer& peer_;
};

}  // namespace kwlserver
