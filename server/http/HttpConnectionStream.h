#pragma once
// One connection of the HTTP front as cpp-httplib's Stream, for a worker that answers one
// request on it: reads come first from the bytes the front already received (`buffered`,
// which keeps whatever the request leaves unread for the next one, so pipelined requests
// are not lost), then from the non-blocking socket, each wait bounded by `ioTimeout` and
// by `pace` (BodyPace.h, counted from the stream's making over the bytes it receives): a
// body that falls behind fails its read at once, so that no client holds the worker by
// sending slowly. Each wait ends at once, failing, when `stopSignal` (an eventfd, or -1 for
// none) is readable: a stopping front does not wait for bodies still coming. The socket
// stays open: the front owns it. One thread.
//
// An answer's writes never wait for the client: they are gathered, and what the socket
// takes at once leaves when more than kFlushSize bytes wait and when the answer is complete
// (sendWithoutWaiting); what it does not take stays for takeUnsent(), so that whoever owns
// the connection sends the rest while the worker answers others. flush() sends everything,
// waiting up to `ioTimeout` each time for room, and so does a read before it waits (an
// interim "100 Continue" must reach the client). Gathered, an answer's head and body leave
// together: sent as two segments, the body would wait behind Nagle's algorithm for the
// client's delayed acknowledgement of the head (40 ms on Linux).
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/http/BodyPace.h"

namespace kwlserver {

struct HttpPeer {
  std::string remoteIp, localIp;
  int remotePort = 0, localPort = 0;
};

class HttpConnectionStream : public httplib::Stream {
 public:
  HttpConnectionStream(int fd, std::string& buffered, std::chrono::milliseconds ioTimeout, const HttpPeer& peer,
                       BodyPace pace = {}, int stopSignal = -1);
  ~HttpConnectionStream() override;

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

  // Sends what the writes gathered; false when the connection failed (the stream's later
  // writes then fail too).
  bool flush() { return sendGathered(); }
  // Sends what the socket takes now; false when the connection failed.
  bool sendWithoutWaiting();
  // What was written but not yet sent, handed over (the stream then holds none).
  std::size_t unsent() const { return out_.size() - outSent_; }
  std::string takeUnsent();
  // Whether a read failed (the client closed, went silent or fell behind the pace): what
  // is left of the request on the connection cannot be told from a next request.
  bool readFailed() const { return readFailed_; }

  static constexpr std::size_t kFlushSize = 64 * 1024;

 private:
  // Waits until the socket has `events` (POLLIN or POLLOUT) or `timeout` passes.
  bool wait(short events, std::chrono::milliseconds timeout) const;
  // Waits for more to read, within the time-out and the pace.
  bool waitToRead() const;
  bool sendGathered() const;

  const int fd_;
  const int stopSignal_;
  std::string& buffered_;
  std::size_t consumed_ = 0;  // bytes of buffered_ already read
  const std::chrono::milliseconds ioTimeout_;
  const HttpPeer& peer_;
  const BodyPace pace_;
  const std::chrono::steady_clock::time_point start_;
  std::uint64_t received_ = 0;  // from the socket
  bool readFailed_ = false;
  // Written, not yet sent: sent by is_readable() too, which cpp-httplib declares const.
  mutable std::string out_;
  mutable std::size_t outSent_ = 0;  // of out_, sent without waiting
  mutable bool failed_ = false;
};

}  // namespace kwlserver
