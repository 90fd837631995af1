#pragma once
// The upload end of the client's upload speed test: an HTTP front of its own (the API's
// body cap does not apply to it) that takes POST /speedtest/upload bodies of up to
// kMaxUploadBytes, chunked or not, counts their bytes as they arrive, throws them away, and
// answers {"bytes": n, "seconds": s} when the body ends. GET /speedtest/stats reports the
// bytes of every upload so far. Nothing is stored; an upload cut off midway is counted as far
// as it came. Anyone who reaches the port costs it what a front bounds: kWorkers uploads read
// at once (one per address), each keeping the front's pace, kConnectionsPerAddress
// connections an address and kConnections in all; beyond them 503 and the connection closed.
//
// Threads: start and stop from one thread; uploads are taken on the front's own threads.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kwlserver {

class HttpFront;

class SpeedTestSink {
 public:
  static constexpr std::size_t kMaxUploadBytes = 256u << 20;
  static constexpr std::size_t kWorkers = 4;
  static constexpr std::size_t kConnectionsPerAddress = 8;
  static constexpr std::size_t kConnections = 256;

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
  std::unique_ptr<HttpFront> front_;
  std::string host_;
  int port_ = 0;
  std::atomic<std::uint64_t> bytesReceived_{0};
};

}  // namespace kwlserver
