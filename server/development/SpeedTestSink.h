#pragma once
// The upload end of the client's upload speed test: an HTTP server of its own (the API's
// body cap does not apply to it) that takes POST /speedtest/upload bodies of any length,
// chunked or not, counts their bytes as they arrive, throws them away, and answers
// {"bytes": n, "seconds": s} when the body ends. GET /speedtest/stats reports the bytes of
// every upload so far. Nothing is stored; an upload cut off midway is counted as far as
// it came.
//
// Threads: start and stop from one thread; uploads are taken on the server's own threads.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace kwlserver {

class SpeedTestSink {
 public:
  SpeedTestSink();
  ~SpeedTestSink();
  SpeedTestSink(const SpeedTestSink&) = delete;
  SpeedTestSink& operator=(const SpeedTestSink&) = delete;

  // Binds host:port (0: a free port) and starts answering; false when the port is taken.
  bool start(const std::string& host, int port);
  void stop();

  int port() const { return port_; }
  // "http://<host>:<port>/speedtest/upload"
  std::string uploadUrl() const;
  std::uint64_t bytesReceived() const { return bytesReceived_.load(); }

 private:
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> listenEnded_;  // set by the listening thread as it ends
  std::string host_;
  int port_ = 0;
  std::atomic<std::uint64_t> bytesReceived_{0};
};

}  // namespace kwlserver
