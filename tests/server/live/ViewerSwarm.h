#pragma once
// Viewers of an HTTP-FLV relay as plain sockets on 127.0.0.1, all read by one thread of
// their own (epoll): each sends its GET, then takes whatever comes as fast as it comes,
// counting the bytes and keeping the head of the response and its last bytes, until the
// server closes it. Also idle connections that send nothing. No test framework: the
// tests and the relay's benchmark share it. add from one thread; the rest from any.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kwltest {

class ViewerSwarm {
 public:
  struct Viewer {
    long bytes = 0;
    std::string head;     // the first bytes (up to 512): the response head and the stream's start
    std::string tail;     // the last bytes (up to 16)
    bool closed = false;  // by the server
  };

  // Viewers of GET `path` on 127.0.0.1:`port`.
  ViewerSwarm(int port, std::string path);
  ~ViewerSwarm();
  ViewerSwarm(const ViewerSwarm&) = delete;
  ViewerSwarm& operator=(const ViewerSwarm&) = delete;

  // Opens `count` more viewers, from 127.0.0.1, or each from an address of its own in
  // 127.2.0.0/16 when `ownAddresses` (as many people watching, each under the relay's cap of
  // one address); how many of them connected and sent their request.
  std::size_t add(std::size_t count, bool ownAddresses = false);
  // Opens `count` connections that send nothing; how many connected.
  std::size_t addIdle(std::size_t count);
  // Opens `count` viewers that send their GET and then never read (4 KiB receive buffers),
  // from 127.0.0.1, or each from an address of its own in 127.1.0.0/16 when `ownAddresses`;
  // how many of them connected and sent their request.
  std::size_t addSilent(std::size_t count, bool ownAddresses = false);
  // What the silent viewers were answered, as far as they can tell without reading (their
  // first bytes, peeked): 200, another status, closed with nothing, nothing yet.
  struct SilentAnswers {
    std::size_t ok = 0, refused = 0, closed = 0, waiting = 0;
  };
  SilentAnswers silentAnswers() const;

  std::size_t size() const;
  std::vector<Viewer> viewers() const;
  std::vector<long> bytes() const;
  std::size_t closedByServer() const { return closed_.load(); }

 private:
  struct Slot;
  void run();

  const int port_;
  const std::string request_;
  int epoll_ = -1;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<int> idle_;
  std::vector<int> silent_;
  std::size_t addressesUsed_ = 0;
  std::atomic<std::size_t> closed_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kwltest
