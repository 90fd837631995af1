#pragma once
// The live half of the local back end: RTMP ingest and HTTP-FLV delivery.
//
// start() runs nginx with the RTMP module as a child process (configuration, pid and logs
// in <dataDir>/nginx/) on bindHost:rtmpPort (a free port when 0), behind nginx's stream
// module, which holds every address to its share of RTMP connections (maxRtmpClients*,
// counted from the connection) and passes the rest, with their addresses, to the RTMP
// listener on 127.0.0.1; the relays read from a listener of their own. A publisher pushes to
// pushUrl(id, credential), "rtmp://host:port/live/<id>?key=<credential>". nginx asks this
// service through its on_publish callback (a route that mount() adds, behind a random
// token), which refuses the publish (HTTP 403: nginx drops the publisher) when the
// credential is missing, when PublishCheck does not accept it, or when the broadcast is
// already being published. When the publisher leaves, on_publish_done calls PublishDone.
// endPublication ends a publication from this side (a ban, a moderator's stop): nginx drops
// the publisher through its control interface (nginx-rtmp's rtmp_control, in an HTTP server
// of nginx's own that listens on 127.0.0.1 only, apart from the public HTTP front, behind a
// random path).
// nginx never outlives the service (stopped by stop() and the destructor, killed with the
// process). An nginx that ends unexpectedly is started again on the same port: at once
// after a steady run, with growing pauses when it keeps ending (live::nginxRestartPause).
//
// GET /live/<id>.flv relays a live broadcast as chunked HTTP-FLV without re-encoding:
// one read of the RTMP application per broadcast, shared by all its viewers; each viewer
// starts with the stream's headers and the cached group of pictures from the latest key
// frame, so its first picture comes at once; a viewer that falls too far behind is
// dropped; when the publisher stops, viewers get the end of the stream. Viewers are capped
// in all, per address, and per address of one broadcast (maxViewers, maxViewersPerAddress,
// maxViewersPerAddressOfBroadcast): one beyond gets 503. The HTTP front
// hands each viewer's socket over to the relay's writers (ViewerWriter: event loops of
// their own, one per broadcast), so viewers never hold the threads that answer the API.
// A request for a broadcast that is not live gets 404 from the front's routes.
//
// nginx's callbacks are answered by workers of their own on the front (serveApart), never
// behind the API's requests, and answered before anything is written: PublishCheck decides
// (it should only read), and what follows an answer, the optional publishAccepted and
// PublishDone, runs afterwards in order on the service's own settling thread, so a busy
// database delays the record, never nginx. The service's own map of publications is what
// refuses a second publisher at once.
//
// Threads: construct, start, stop and destroy from one thread; call mount() before the
// front starts. PublishCheck runs on the front's callback workers; publishAccepted and
// PublishDone on the settling thread, one at a time, in the order the events happened;
// stop() lets the ones already due run before it returns. The service may be destroyed
// before the front stops: its routes then answer 503.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/live/LiveLogger.h"

namespace kwlserver {
class HttpFront;
}

struct LiveServiceOptions {
  std::string dataDir;
  std::string bindHost = "127.0.0.1";  // an IPv4 address
  int rtmpPort = 0;                    // 0 = free port
  std::string publicHttpOrigin;        // e.g. http://127.0.0.1:8480
  std::string callbackOrigin;          // where nginx's on_publish reaches this server; publicHttpOrigin when empty

  std::string nginxPath = "/usr/sbin/nginx";
  std::string rtmpModulePath = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
  std::string streamModulePath = "/usr/lib/nginx/modules/ngx_stream_module.so";
  // RTMP connections (publishers, players, and sockets still in or stuck before their
  // handshake) at once from one address and in all; one more is closed at its connection, so
  // that neither one address nor a crowd of them takes the connections nginx needs for
  // everyone else and for its control interface (live::IngestShares). The total is lowered
  // to what the process's open-file limit lets nginx hold.
  std::size_t maxRtmpClientsPerAddress = 8;
  std::size_t maxRtmpClients = 256;
  // Memory bounds per broadcast: the cached group of pictures, and how far (in bytes of
  // tags) a viewer may fall behind before it is dropped.
  std::size_t gopCacheBytes = 4u << 20;
  std::size_t viewerLagBytes = 8u << 20;
  // Threads writing to viewers (each broadcast's viewers are served by one of them).
  std::size_t viewerThreads = 2;
  // Viewers of all broadcasts at once, in all and from one address (an IPv6 address counts
  // by its /64 network); one more is answered 503 and closed. 0: half and a quarter of the
  // process's open-file limit, so that descriptors are left for the API.
  std::size_t maxViewers = 0;
  std::size_t maxViewersPerAddress = 0;
  // Viewers of one broadcast from one address (or /64 network): a handful, as a household
  // watching together or a player reconnecting needs, not a crowd that one machine holds open.
  std::size_t maxViewersPerAddressOfBroadcast = 8;
  // Log lines; standard error when empty.
  LiveLogger log;
  // Told (on the settling thread, after nginx had its answer) of each publisher let in.
  std::function<void(const std::string& broadcastId)> publishAccepted;
  // Whether the record still holds the broadcast as live. Asked of every publication about
  // once a second on a thread of the service's own (it may wait for a database); a
  // publication whose broadcast is no longer live is ended, so the relay serves nothing
  // the record does not hold as live, whichever way the broadcast was stopped.
  std::function<bool(const std::string& broadcastId)> recordLive;
};

// One broadcast as the relay sees it; all zero when it is not live.
struct LiveBroadcastStats {
  bool live = false;
  std::size_t viewers = 0;
  std::uint64_t viewersDropped = 0;
  std::uint64_t tagsRelayed = 0;
  std::size_t bufferedBytes = 0;      // tag bytes held for the cache and the viewers
  std::size_t peakBufferedBytes = 0;  // the most held at once
};

// The newest key frame of a live broadcast, for its cover picture: the FLV video tag bodies
// of the AVC configuration and of the key frame, and the key frame's number (from 1).
struct LiveKeyFrame {
  std::vector<std::uint8_t> videoConfig;
  std::vector<std::uint8_t> frame;
  std::uint64_t number = 0;
};

class LiveService {
 public:
  using PublishCheck = std::function<bool(const std::string& broadcastId, const std::string& credential)>;
  using PublishDone = std::function<void(const std::string& broadcastId)>;

  LiveService(LiveServiceOptions options, PublishCheck check, PublishDone done);
  ~LiveService();
  LiveService(const LiveService&) = delete;
  LiveService& operator=(const LiveService&) = delete;

  // Starts nginx and waits until it accepts connections; false with a clear error (nginx
  // or its module missing, port taken, no callback origin, nginx failing).
  bool start(std::string* error);
  // Ends every relay (viewers get the end of the stream) and stops nginx. PublishDone is
  // not called: broadcasts still live are the caller's to settle.
  void stop();
  bool isRunning() const;

  int rtmpPort() const;
  std::string pushUrl(const std::string& broadcastId) const;  // rtmp://127.0.0.1:<port>/live/<id>
  // The push URL with the publish credential as its "key" argument (percent-encoded).
  std::string pushUrl(const std::string& broadcastId, const std::string& credential) const;
  std::string flvPlayUrl(const std::string& broadcastId) const;  // <publicHttpOrigin>/live/<id>.flv
  // Takes GET /live/<id>.flv of live broadcasts from the front, and adds to its routes the
  // answer for broadcasts that are not live and nginx's callbacks.
  void mount(kwlserver::HttpFront& front);

  // Ends the broadcast's publication now (a ban, a moderator's stop): its viewers get the end
  // of the stream, the play path answers 404, nginx drops the publisher, and a publish of the
  // broadcast is refused for a while whatever PublishCheck says (a check already under way may
  // have read the broadcast before it stopped). PublishDone follows, as when a publisher
  // leaves. Waits for nginx's answer (a second or so at most): never call it holding a lock
  // that others wait on (the database's). False when nginx could not be told; the relay's
  // viewers are gone all the same. Any thread.
  bool endPublication(const std::string& broadcastId);

  bool isLive(const std::string& broadcastId) const;
  LiveBroadcastStats broadcastStats(const std::string& broadcastId) const;
  // The broadcasts being published now.
  std::vector<std::string> liveBroadcastIds() const;
  // The broadcast's newest key frame when its number is above `newerThan`; nullopt when it
  // is not live, has shown no key frame yet, or none newer. Any thread.
  std::optional<LiveKeyFrame> latestKeyFrame(const std::string& broadcastId, std::uint64_t newerThan = 0) const;
  // The URL nginx posts to on publish (it holds the callback token); for tests.
  std::string publishCallbackUrl() const;

  // 1 to 64 characters of A-Z a-z 0-9 "-" "_".
  static bool isValidBroadcastId(const std::string& broadcastId);

  struct State;

 private:
  std::shared_ptr<State> state_;
};
