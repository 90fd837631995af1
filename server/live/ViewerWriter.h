#pragma once
// The relay's writer: one thread whose event loop (epoll, edge-triggered) writes live
// broadcasts to their viewers over non-blocking sockets, so a viewer holds no thread and
// one viewer never waits on another.
//
// A viewer comes with its connected socket (taken over from the HTTP front) and the head
// of its response. The writer sends the head, then whatever the broadcast's fanout hands
// it: the preamble and the cached group of pictures first, then each tag as the relay
// announces it (wake). The bytes are the fanout's shared chunks, written as they are to
// every viewer; a viewer whose socket is full waits for room while the others go on, and
// takes nothing new meanwhile, so the fanout's lag bounds drop it (its connection is reset
// without the last chunk). A viewer's kernel send buffer is fixed and small, so what it has
// not read waits in the fanout, not in the system's TCP memory. When the broadcast ends a
// viewer gets the last chunk and its socket is closed; a viewer that hangs up is let go.
//
// Threads: start and stop from one thread; add and wake from any thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/live/FlvFanout.h"
#include "server/live/LiveLogger.h"

namespace live {

class FlvRelay;

// The head of every viewer's response; the body is chunked FLV until the broadcast ends.
inline constexpr const char* kFlvResponseHead =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: video/x-flv\r\n"
    "Cache-Control: no-cache\r\n"
    "Access-Control-Allow-Origin: *\r\n"
    "Connection: close\r\n"
    "Transfer-Encoding: chunked\r\n"
    "\r\n";
// The broadcast id of a viewer's path "/live/<id>.flv"; empty for any other path.
inline std::string viewerPathId(const std::string& path) {
  static constexpr std::string_view kPrefix = "/live/", kSuffix = ".flv";
  if (path.size() <= kPrefix.size() + kSuffix.size() || path.compare(0, kPrefix.size(), kPrefix) != 0 ||
      path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return {};
  }
  return path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
}
// How long a stopping writer lets its viewers take what is queued for them.
inline constexpr auto kViewerDrain = std::chrono::seconds(1);

class ViewerWriter {
 public:
  ViewerWriter(std::string name, LiveLogger log);
  ~ViewerWriter();
  ViewerWriter(const ViewerWriter&) = delete;
  ViewerWriter& operator=(const ViewerWriter&) = delete;

  bool start(std::string* error);
  // Takes no new viewers, lets viewers whose broadcast has ended have its end for at most
  // `drain`, then closes every socket and lets every relay go. Start may follow.
  void stop(std::chrono::milliseconds drain);

  // A viewer of `relay` on `fd` (connected, non-blocking); `responseHead` goes first. The
  // socket is the writer's from now on (closed at once when the writer is not running).
  // With a `failureResponse`, the head waits for the stream's first bytes, and a stream
  // that ends before any gets the failure response (a whole HTTP answer) instead. `hold` is
  // kept as long as the viewer is (let go once its socket is closed).
  void add(int fd, std::shared_ptr<FlvRelay> relay, std::string responseHead, std::string failureResponse = {},
           std::shared_ptr<void> hold = {});
  // The relay has new tags, or has ended.
  void wake(const FlvRelay* relay);

  std::size_t viewerCount() const { return viewerCount_.load(); }

 private:
  struct Viewer;
  struct Incoming {
    int fd;
    std::shared_ptr<FlvRelay> relay;
    std::string head;
    std::string failure;
    std::shared_ptr<void> hold;
  };

  void run();
  void signal();
  void takeInbox();
  void admit(Incoming incoming);
  void admitSome();
  void serveRelay(const FlvRelay* relay);
  void onEvent(Viewer& v, std::uint32_t events);
  void pump(Viewer& v);
  void finish(Viewer& v);
  // Lets a viewer go that fell behind: its connection is reset, nothing more sent.
  void abort(Viewer& v);
  void sweep();
  void releaseParked(bool all);

  const std::string name_;
  const LiveLogger log_;
  int epoll_ = -1;
  int wake_ = -1;  // eventfd; both for the writer's life
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::chrono::steady_clock::time_point drainUntil_{};
  std::atomic<std::size_t> viewerCount_{0};

  // Handed over by other threads.
  std::mutex inboxMutex_;
  bool accepting_ = false;
  std::vector<Incoming> incoming_;
  std::unordered_set<const FlvRelay*> woken_;
  std::atomic<bool> signalled_{false};

  // The loop's own.
  std::unordered_map<const FlvRelay*, std::unordered_map<FlvFanout::ViewerId, std::unique_ptr<Viewer>>> viewers_;
  std::vector<Viewer*> closed_;
  std::deque<Incoming> admitting_;  // taken from the inbox, let in a few a turn
  // Relays only a leaving viewer still held, stopped and kept until their reading thread is
  // over, so that joining it never holds up the loop.
  std::vector<std::shared_ptr<FlvRelay>> parked_;
  std::vector<FlvFanout::ChunkRef> chunks_;
  std::vector<FlvFanout::ViewerId> dropped_;
};

}  // namespace live
