/*
 * Gathers the network facts and stream counters for one push URL and turns them into a JSON record
 * on demand. The constructor splits the URL; startCollectInfo then installs the network watch and
 * runs a collection on its own queue, which reads the DNS list, settles the push host's address,
 * pings it and asks for the external address. Meanwhile the callback methods update atomics
 * without taking the mutex. recorderKeyValues reads whatever has arrived so far, so an early
 * record lacks the keys whose values are not known yet.
 */
#include "streaming/KWLRecorderStatistics.h"

#include "platform/foundation/Json.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

namespace {

double nowSeconds() { return foundation::toUnixSeconds(foundation::Clock::current().wallNow()); }

struct UrlParts {
  std::string host;
  std::string path;
};

// Text without a scheme is read from its start, and missing pieces stay empty. The authority
// "me@host:1935" gives the host "host", and "/live/abc?k=1" gives the path "/live/abc".
UrlParts parseUrl(const std::string& url) {
  UrlParts parts;
  std::size_t pos = url.find("://");
  pos = pos == std::string::npos ? 0 : pos + 3;
  const std::size_t pathStart = url.find_first_of("/?#", pos);
  std::string authority = url.substr(pos, pathStart == std::string::npos ? std::string::npos : pathStart - pos);
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority[0] == '[') {
    // Colons inside the brackets belong to an IPv6 literal, so the text is cut at the bracket
    // instead: "[a::b]:1935" gives "a::b".
    const std::size_t close = authority.find(']');
    parts.host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    parts.host = authority.substr(0, authority.find(':'));
  }
  if (pathStart != std::string::npos && url[pathStart] == '/') {
    const std::size_t end = url.find_first_of("?#", pathStart);
    parts.path = url.substr(pathStart, end == std::string::npos ? std::string::npos : end - pathStart);
  }
  return parts;
}

}  // namespace

std::optional<std::string> KWLRecorderStatistics::streamIdFromPath(const std::string& path) {
  // Only a path that opens with the prefix has a stream id.
  for (const char* prefix : {"/broadcast/", "/live/"}) {
    const std::string p(prefix);
    // Everything after the prefix is the id, further slashes included: "/live/abc" gives "abc".
    if (path.rfind(p, 0) == 0) return path.substr(p.size());
  }
  return std::nullopt;
}

std::optional<std::string> KWLRecorderStatistics::networkTypeForStatus(int status) {
  switch (status) {
    case 2: return std::string("wifi");
    case 1: return std::string("3G/4G");
    case 0: return std::string("unknow");
    default: return std::nullopt;
  }
}

KWLRecorderStatistics::KWLRecorderStatistics(const std::string& pushUrl, KWLRecorderStatisticsServices services)
    : services_(std::move(services)), pushURLString_(pushUrl) {
  const UrlParts parts = parseUrl(pushUrl);
  hostURLString_ = parts.host;
  streamID_ = streamIdFromPath(parts.path);
  startTime_ = nowSeconds();
  lastTime_ = startTime_.load();
  sondwell_ = services_.makePinger ? services_.makePinger() : nullptr;
  // getRemoteHost uses the pinger without a null check, so a missing service or a null result is
  // replaced here.
  if (!sondwell_) sondwell_ = std::make_shared<KWLNoPinger>();
}

KWLRecorderStatistics::~KWLRecorderStatistics() { destroyReachability(); }

void KWLRecorderStatistics::startCollectInfo() {
  // A repeated call keeps the running watch and only starts another collection; after stop() a new
  // watch is made.
  if (!reachability_ && services_.makeNetworkWatch) {
    reachability_ = services_.makeNetworkWatch();
    if (reachability_) {
      // The watch is owned by this object, so its callback holds only a weak pointer; a strong one
      // would form a cycle and keep both alive.
      std::weak_ptr<KWLRecorderStatistics> weak = weak_from_this();
      reachability_->start([weak](int status) {
        foundation::mainQueue().async([weak, status] {
          auto self = weak.lock();
          if (!self) return;
          // An unknown status leaves the last known type in place.
          if (auto type = networkTypeForStatus(status)) {
            std::lock_guard lock(self->mutex_);
            self->networkType_ = type;
          }
        });
      });
    }
  }
  // Each collection runs on a queue of its own that keeps these statistics alive while it
  // works (the pinger holds it for about 5 s), so letting go of them never waits for it.
  // When the work is done the queue is handed to the global queue to be wound down: its
  // thread does not stay behind idle, and cannot join itself.
  auto self = weak_from_this().lock();
  if (!self) {
    foundation::logError("KWLRecorderStatistics", "collection needs statistics owned by a shared pointer");
    return;
  }
  auto queue = std::make_shared<foundation::SerialQueue>("ping.qeueu");
  queue->async([self = std::move(self), queue]() mutable {
    self->collect();
    // If this was the last owner, the destructor runs here, on the collection's thread, before the
    // queue is handed on.
    self.reset();
    foundation::globalQueue().async([queue = std::move(queue)] {});
  });
}

void KWLRecorderStatistics::collect() {
  if (services_.getDNSIPs) {
    // The service is called before the lock is taken, so a slow lookup does not hold up
    // recorderKeyValues.
    auto dns = services_.getDNSIPs();
    std::lock_guard lock(mutex_);
    dnsArrary_ = std::move(dns);
  }
  // This returns only when the ping run is over, so the external address is asked for after it.
  getRemoteHost();
  if (services_.startFetchExternIP) services_.startFetchExternIP();
}

// An IP literal in the URL is used as it stands; a host name needs the service to find a
// connection on port 1935. Without an address, remoteIP_ is cleared and no ping is made.
void KWLRecorderStatistics::getRemoteHost() {
  std::optional<std::string> address;
  if (isValidIP(hostURLString_)) {
    address = hostURLString_;
  } else if (services_.parseIPV6Network) {
    address = services_.parseIPV6Network(hostURLString_, 1935);
  }
  {
    // The lock must end before the ping run: each reply locks the same non-recursive mutex on this
    // thread.
    std::lock_guard lock(mutex_);
    remoteIP_ = address;
  }
  if (!address) return;
  const KWLPingFamily family = isIPv4IP(*address) ? KWLPingFamily::IPv4
                               : isIPv6IP(*address) ? KWLPingFamily::IPv6
                                                    : KWLPingFamily::Unknown;
  // The bare this is enough because the run calls back only until it returns, and the collection's
  // queue holds an owner meanwhile.
  sondwell_->runWithHostName(*address, family, [this](const KWLPingSummary& s) { sondwell(*sondwell_, s); });
}

void KWLRecorderStatistics::sondwell(KWLPinger&, const KWLPingSummary& summary) {
  std::lock_guard lock(mutex_);
  // Seconds become milliseconds: 0.045 is stored as 45. Replies of later collections are added to
  // the same list.
  rttMutableArray_.push_back(summary.rtt * 1000.0);
}

std::optional<std::string> KWLRecorderStatistics::remoteIP() const {
  std::lock_guard lock(mutex_);
  return remoteIP_;
}

std::optional<std::string> KWLRecorderStatistics::networkType() const {
  std::lock_guard lock(mutex_);
  return networkType_;
}

std::vector<double> KWLRecorderStatistics::rttArray() const {
  std::lock_guard lock(mutex_);
  return rttMutableArray_;
}

void KWLRecorderStatistics::stop() { destroyReachability(); }

void KWLRecorderStatistics::destroyReachability() {
  if (reachability_) {
    reachability_->stop();
    reachability_.reset();
  }
}

void KWLRecorderStatistics::updateCDNManager() {
  if (services_.setTotalDropFrameCount) services_.setTotalDropFrameCount(dropFrameCount_.load());
}

void KWLRecorderStatistics::updateLostPacket(std::int64_t total, std::int64_t continuous) {
  totalLostPackets_ = total;
  continuousLostPackets_ = continuous;
}

// Adds to the running totals and, at every 200th packet, renews the average upload speed since
// construction.
void KWLRecorderStatistics::updateSendPacket(std::int64_t size, std::uint64_t /*dataType*/) {
  if (size < 0) return;
  const double now = nowSeconds();
  currentTime_ = now;
  const std::uint64_t total = totalPacketSize_ += static_cast<std::uint64_t>(size);
  const std::uint64_t count = ++sendPacketCount_;
  // The wall clock can be set back; until it has passed the last update again, the old average
  // stays.
  if (count % 200 == 0 && now > lastTime_.load()) {
    const double elapsed = now - startTime_.load();
    // Bytes per second become kilobits of 1024 bits: 1,280,000 bytes in 10 s give 128,000 / 1024 x
    // 8 = 1000.
    if (elapsed > 0) uploadSpeedAverage_ = static_cast<std::int64_t>(static_cast<double>(total) / elapsed / 1024.0 * 8.0);
    lastTime_ = now;
  }
}

void KWLRecorderStatistics::increaseDropFrame() { ++dropFrameCount_; }
void KWLRecorderStatistics::increaseVideoPacket() { ++totalVideoPacket_; }

nlohmann::json KWLRecorderStatistics::recorderKeyValues() {
  updateCDNManager();
  nlohmann::json r = nlohmann::json::object();
  if (services_.currentUserId) {
    if (auto id = services_.currentUserId()) r["user_id"] = *id;
  }
  if (services_.platformString) r["model_name"] = services_.platformString();
  r["push_url"] = pushURLString_;
  r["link_state"] = true;
  if (streamID_) r["stream_id"] = *streamID_;
  {
    // The mutex is taken in short blocks so that no service function is called while it is held.
    std::lock_guard lock(mutex_);
    if (remoteIP_) r["stream_host"] = *remoteIP_;
  }
  if (services_.externIP) {
    if (auto ip = services_.externIP()) r["extern_ip"] = *ip;
  }
  {
    std::lock_guard lock(mutex_);
    if (dnsArrary_) r["dns"] = *dnsArrary_;
    if (networkType_) r["network"] = *networkType_;
  }
  r["network_speed"] = uploadSpeedAverage_.load();
  {
    std::lock_guard lock(mutex_);
    // Round trips are reported once the first reply is in.
    if (remoteIP_ && !rttMutableArray_.empty()) r["ping_cdn_data"] = rttMutableArray_;
  }
  r["drop_frame_count"] = dropFrameCount_.load();
  // Before the first video packet the ratio keeps its initial 0, which avoids a division by zero.
  // 3 dropped frames against 200 packets give 0.015.
  if (totalVideoPacket_.load() > 0) {
    dropFrameRatio_ = static_cast<double>(dropFrameCount_.load()) / static_cast<double>(totalVideoPacket_.load());
  }
  r["drop_frame_ratio"] = dropFrameRatio_.load();
  r["total_lost_packets"] = totalLostPackets_.load();
  r["continuous_lost_packets"] = continuousLostPackets_.load();
  if (services_.stringFromDateForServer) {
    r["timestamp"] = services_.stringFromDateForServer(foundation::Clock::current().wallNow());
  }
  return r;
}
