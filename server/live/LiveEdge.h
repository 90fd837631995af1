#pragma once
// An edge of the HTTP-FLV relay: serves GET /live/<id>.flv like the origin does, but reads
// each broadcast from an origin on another host (or another process) instead of from an
// RTMP ingest of its own, so that viewers spread over many edges and the origin sends each
// broadcast once per edge, not once per viewer.
//
// The origin is either another kwl-server's HTTP origin ("http://10.0.0.1:8480": the edge
// reads <origin>/live/<id>.flv) or an RTMP application ("rtmp://10.0.0.1:1935/live": it
// reads <origin>/<id>). One read per broadcast, started by its first viewer, shared by all
// its viewers on this edge and stopped when the last one leaves. Each viewer starts with
// the stream's headers and the cached group of pictures like on the origin, so its first
// picture comes at once even when the read is already running.
//
// Viewers are capped like the origin's (in all, per address, per address of a broadcast).
// A broadcast the origin does not serve (not live, unknown, origin unreachable) gets
// 404 with a short reason: the answer's head is held until the first tags arrive, and a
// read that ends before any gives the error instead of an empty stream.
//
// Threads: construct, start, stop and destroy from one thread; mount() before the front
// starts. The front's takeover runs on its loop thread and does not block.
#include <cstddef>
#include <memory>
#include <string>

#include "server/live/LiveLogger.h"

namespace kwlserver {
class HttpFront;
}

struct LiveEdgeOptions {
  std::string originUrl;  // http://host:port or rtmp://host:port/app; no secret (it is logged)
  std::size_t gopCacheBytes = 4u << 20;
  std::size_t viewerLagBytes = 8u << 20;
  std::size_t viewerThreads = 2;
  LiveLogger log;  // standard error when empty
  // Viewers in all, from one address, and of one broadcast from one address, as on the
  // origin (ViewerCaps): one beyond gets 503.
  std::size_t maxViewers = 0;
  std::size_t maxViewersPerAddress = 0;
  std::size_t maxViewersPerAddressOfBroadcast = 8;
  // Reads of the origin one address's viewers may have opened and still watch: a viewer that
  // would open one more (its broadcast not read here yet, or an RTMP read gone quiet) gets
  // 503. Each read is a thread and a connection to the origin (to an RTMP origin, held up to
  // 5 s even for a broadcast that is not live), so without this one client's viewers of
  // made-up broadcasts would cost that many of each.
  std::size_t maxReadsOpenedPerAddress = 16;
};

class LiveEdge {
 public:
  explicit LiveEdge(LiveEdgeOptions options);
  ~LiveEdge();
  LiveEdge(const LiveEdge&) = delete;
  LiveEdge& operator=(const LiveEdge&) = delete;

  // False with a clear error for an origin that is neither http:// nor rtmp://.
  bool start(std::string* error);
  // Viewers get the end of their streams; every read stops.
  void stop();
  void mount(kwlserver::HttpFront& front);

  // Where the edge reads broadcast `id` from; empty for an origin it cannot read.
  static std::string sourceUrl(const std::string& originUrl, const std::string& id);
  // Viewers of `id` on this edge now.
  std::size_t viewers(const std::string& id) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};
