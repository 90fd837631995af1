#include "server/live/LiveEdge.h"

#include <httplib.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "server/http/HttpFront.h"
#include "server/live/FlvRelay.h"
#include "server/live/LiveService.h"
#include "server/live/ViewerPlaces.h"
#include "server/live/ViewerWriter.h"

namespace {

std::string notServedResponse(const std::string& id) {
  const std::string body = "broadcast " + id + " is not served by the origin\n";
  return "HTTP/1.1 404 Not Found\r\n"
         "Content-Type: text/plain\r\n"
         "Connection: close\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// nginx keeps a player of a stream whose publisher is gone waiting, sending nothing: a read
// of an RTMP origin that stays silent this long is over (a live stream sends sound and
// pictures many times a second), and one silent for kRtmpStale takes no new viewer, who
// would get only the last pictures of a stream that may have ended.
constexpr live::FlvRelayTimeouts kRtmpOriginTimeouts{std::chrono::seconds(5), std::chrono::seconds(3)};
constexpr auto kRtmpStale = std::chrono::seconds(1);

std::string withoutTrailingSlash(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

struct LiveEdge::State {
  struct Broadcast {
    // Held by the viewers alone: the writer stops the read when the last one goes.
    std::weak_ptr<live::FlvRelay> relay;
    live::ViewerWriter* writer = nullptr;
  };

  LiveEdgeOptions options;
  LiveLogger log;
  // Declared before the broadcasts' relays can exist: a relay tells its writer of new tags.
  std::vector<std::unique_ptr<live::ViewerWriter>> writers;
  mutable std::mutex mutex;
  bool running = false;
  std::map<std::string, Broadcast> broadcasts;
  std::shared_ptr<live::ViewerPlaces> places;
  // Counts the reads each address's viewers opened (options.maxReadsOpenedPerAddress).
  std::shared_ptr<live::ViewerPlaces> openers;
  std::size_t nextWriter = 0;

  bool takeViewer(const kwlserver::HttpRequestHead& head, int fd) {
    if (head.method != "GET") return false;
    const std::string id = live::viewerPathId(head.path);
    if (!LiveService::isValidBroadcastId(id)) return false;
    {
      std::lock_guard lock(mutex);
      if (!running) return false;
    }
    // Before the relay: a viewer refused starts no read of the origin.
    auto place = places->take(fd, id);
    if (!place) {
      live::ViewerPlaces::answerBusy(fd);
      return true;
    }
    std::shared_ptr<live::FlvRelay> relay;
    live::ViewerWriter* writer = nullptr;
    std::shared_ptr<void> opened;
    {
      std::lock_guard lock(mutex);
      if (!running) return false;
      std::erase_if(broadcasts, [](const auto& entry) { return entry.second.relay.expired(); });
      Broadcast& b = broadcasts[id];
      relay = b.relay.lock();
      if (!b.writer) b.writer = writers[nextWriter++ % writers.size()].get();
      writer = b.writer;
      // A relay whose last viewer just left is stopping: this viewer gets a new one; so does
      // one of an RTMP origin that went quiet (its broadcast may be over).
      const bool rtmp = options.originUrl.rfind("rtmp://", 0) == 0;
      if (relay && rtmp && relay->silentFor() >= kRtmpStale) relay.reset();
      if (relay && !relay->watch()) relay.reset();
      if (!relay) opened = openers->take(fd, id);
      if (!relay && opened) {
        live::FlvFanoutLimits limits;
        limits.gopCacheBytes = options.gopCacheBytes;
        limits.viewerLagBytes = options.viewerLagBytes;
        relay = std::make_shared<live::FlvRelay>(LiveEdge::sourceUrl(options.originUrl, id), "edge broadcast " + id,
                                                 limits, rtmp ? kRtmpOriginTimeouts : live::FlvRelayTimeouts{}, log,
                                                 [writer](const live::FlvRelay& r) { writer->wake(&r); });
        relay->watch();
        relay->start();
        b.relay = relay;
      }
    }
    if (!relay) {
      live::ViewerPlaces::answerBusy(fd);
      return true;
    }
    // The viewer that opened the read holds its count for as long as it watches.
    if (opened) place = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(place, opened);
    writer->add(fd, std::move(relay), live::kFlvResponseHead, notServedResponse(id), std::move(place));
    return true;
  }
};

LiveEdge::LiveEdge(LiveEdgeOptions options) : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
  state_->options.originUrl = withoutTrailingSlash(state_->options.originUrl);
  state_->log = state_->options.log ? state_->options.log
                                    : LiveLogger([](const std::string& line) { std::cerr << "edge: " << line << "\n"; });
  state_->places = std::make_shared<live::ViewerPlaces>(
      live::ViewerCaps{state_->options.maxViewers, state_->options.maxViewersPerAddress,
                       state_->options.maxViewersPerAddressOfBroadcast},
      state_->log);
  state_->openers = std::make_shared<live::ViewerPlaces>(
      live::ViewerCaps{0, std::max<std::size_t>(1, state_->options.maxReadsOpenedPerAddress),
                       std::numeric_limits<std::size_t>::max()},
      state_->log);
  const std::size_t writers = std::max<std::size_t>(1, state_->options.viewerThreads);
  for (std::size_t i = 0; i < writers; ++i) {
    state_->writers.push_back(
        std::make_unique<live::ViewerWriter>("edge viewer writer " + std::to_string(i + 1), state_->log));
  }
}

LiveEdge::~LiveEdge() { stop(); }

std::string LiveEdge::sourceUrl(const std::string& originUrl, const std::string& id) {
  const std::string origin = withoutTrailingSlash(originUrl);
  if (origin.rfind("rtmp://", 0) == 0) return origin + "/" + id;
  if (origin.rfind("http://", 0) == 0 || origin.rfind("https://", 0) == 0) return origin + "/live/" + id + ".flv";
  return {};
}

bool LiveEdge::start(std::string* error) {
  if (sourceUrl(state_->options.originUrl, "x").empty()) {
    if (error) *error = "edge: the origin \"" + state_->options.originUrl + "\" is neither http:// nor rtmp://";
    return false;
  }
  for (auto& writer : state_->writers) {
    if (!writer->start(error)) return false;
  }
  std::lock_guard lock(state_->mutex);
  state_->running = true;
  state_->log("edge of " + state_->options.originUrl + " is serving");
  return true;
}

void LiveEdge::stop() {
  std::vector<std::shared_ptr<live::FlvRelay>> relays;
  {
    std::lock_guard lock(state_->mutex);
    state_->running = false;
    for (auto& [id, b] : state_->broadcasts) {
      if (auto relay = b.relay.lock()) relays.push_back(std::move(relay));
    }
    state_->broadcasts.clear();
  }
  for (auto& relay : relays) relay->stop();
  relays.clear();
  for (auto& writer : state_->writers) writer->stop(
        std::chrono::duration_cast<std::chrono::milliseconds>(live::kViewerDrain));
}

void LiveEdge::mount(kwlserver::HttpFront& front) {
  const std::shared_ptr<State> state = state_;
  front.addTakeover([state](const kwlserver::HttpRequestHead& head, int fd) { return state->takeViewer(head, fd); });
  front.routes().Get(R"(/live/([^/]*)\.flv)", [state](const httplib::Request& req, httplib::Response& res) {
    // What the takeover left: a bad name, or an edge that is stopping.
    std::lock_guard lock(state->mutex);
    res.status = state->running ? 404 : 503;
    res.set_content(state->running ? "no such broadcast\n" : "edge stopped\n", "text/plain");
    (void)req;
  });
}

std::size_t LiveEdge::viewers(const std::string& id) const {
  std::shared_ptr<live::FlvRelay> relay;
  {
    std::lock_guard lock(state_->mutex);
    const auto it = state_->broadcasts.find(id);
    if (it != state_->broadcasts.end()) relay = it->second.relay.lock();
  }
  return relay ? relay->fanout().stats().viewers : 0;
}
