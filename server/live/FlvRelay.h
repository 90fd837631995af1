#pragma once
// Relays one live broadcast: a thread reads the stream from the RTMP server with
// libavformat (the rtmp protocol hands over FLV), splits it into tags and feeds them to
// the broadcast's fanout, without decoding anything, and tells its viewers' writer
// (`onTags`, on the reading thread) after each batch of tags that holds a picture (sound
// frames wait for the next one, at most 50 ms, so that each viewer gets one write per
// picture rather than one per tag; every batch while no picture has come) and at the
// end. The source is any URL libavformat reads as FLV: nginx's RTMP application, or
// another relay's HTTP-FLV (an edge reading its origin). The relay ends
// when the source ends (the publisher stopped), fails, stays silent too long, or is
// stopped; its viewers then get the end of the stream.
//
// Every tag is held to the stream bounds (StreamGuard) before it reaches the fanout: a
// stream that leaves them ends the relay at that tag, nothing of it passed on, and
// `onRefused` (set before start) is told why, on the reading thread.
//
// Thread-safe. The destructor stops the reading thread and waits for it (a tenth of a
// second or so: libavformat checks for interruption while it waits on the socket).
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/live/FlvFanout.h"
#include "server/live/LiveLogger.h"

namespace live {

struct FlvRelayTimeouts {
  // Until the first bytes arrive (the publisher may still be setting up).
  std::chrono::milliseconds firstData{15000};
  // Between two reads that return data.
  std::chrono::milliseconds idle{30000};
};

class FlvRelay {
 public:
  // `sourceUrl` may carry no secret: it is named in log lines. `name` names the relay there.
  FlvRelay(std::string sourceUrl, std::string name, FlvFanoutLimits limits, FlvRelayTimeouts timeouts,
           LiveLogger log, std::function<void(const FlvRelay&)> onTags = {});
  ~FlvRelay();
  FlvRelay(const FlvRelay&) = delete;
  FlvRelay& operator=(const FlvRelay&) = delete;

  // Told, on the reading thread, why the stream was refused. Set before start().
  void onRefused(std::function<void(const std::string& reason)> handler) { onRefused_ = std::move(handler); }
  void start();
  // The publisher is gone: keep reading what the server still sends for at most `grace`.
  void finishWithin(std::chrono::milliseconds grace);
  // Ends at once.
  void stop();
  bool ended() const { return ended_.load(); }
  // How long the source has sent nothing (since the start, before its first bytes).
  std::chrono::nanoseconds silentFor() const;

  // A relay that reads only while it is watched (an edge's): each viewer handed to it is
  // counted, and the last to go stops it. `watch` fails once the relay is stopping or over,
  // so that the new viewer gets a relay of its own rather than this one's end. A relay no
  // viewer watched (one its broadcast keeps) is not stopped by `unwatch`.
  bool watch();
  // True when this was the last watcher: the relay is now stopping.
  bool unwatch();

  FlvFanout& fanout() { return *fanout_; }
  const std::string& name() const { return name_; }

 private:
  void run();
  static int interrupted(void* self);
  void extendDeadline(std::chrono::milliseconds from);

  const std::string sourceUrl_;
  const std::string name_;
  const FlvRelayTimeouts timeouts_;
  const LiveLogger log_;
  const std::function<void(const FlvRelay&)> onTags_;
  std::function<void(const std::string&)> onRefused_;
  std::unique_ptr<FlvFanout> fanout_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> ended_{false};
  std::mutex watchMutex_;
  int watchers_ = 0;
  // Steady-clock time after which reading gives up, in nanoseconds since its epoch.
  std::atomic<std::int64_t> deadlineNs_{0};
  // When the source last sent bytes (or the relay started), in the same clock.
  std::atomic<std::int64_t> lastDataNs_{0};
};

}  // namespace live
