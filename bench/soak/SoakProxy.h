#pragma once
// A small TCP proxy on a loopback address in front of one port, with a network condition that can
// change at any time: cut (every connection closed, new ones closed at once), a delay
// added to every chunk, and a rate limit per direction. One thread of its own runs every
// connection with poll(); no chunk is reordered or dropped while the path is up.
// Construct, set and destroy from one thread; port() from any.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace soak {

struct NetworkCondition {
  bool cut = false;
  int delayMs = 0;
  std::int64_t upBytesPerSecond = 0;    // client to target; 0 = unlimited
  std::int64_t downBytesPerSecond = 0;  // target to client; 0 = unlimited
};

class SoakProxy {
 public:
  // Listens on a free port of `listenAddress` (a loopback IPv4 address) and forwards to
  // 127.0.0.1:`targetPort`.
  explicit SoakProxy(int targetPort, const std::string& listenAddress = "127.0.0.1");
  ~SoakProxy();
  SoakProxy(const SoakProxy&) = delete;
  SoakProxy& operator=(const SoakProxy&) = delete;

  int port() const { return port_; }
  // "<listen address>:<port>".
  std::string hostPort() const { return listenAddress_ + ":" + std::to_string(port_); }
  void setCondition(const NetworkCondition& condition);
  // Connections taken since the start.
  std::int64_t connections() const { return connections_.load(); }

 private:
  void run();
  NetworkCondition condition();

  const int targetPort_;
  const std::string listenAddress_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  NetworkCondition condition_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::int64_t> connections_{0};
  std::thread thread_;
};

}  // namespace soak
