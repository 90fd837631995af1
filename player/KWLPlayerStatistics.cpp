/*
 * Measures one playback and turns the result into the body sent when the viewer leaves. Look-ups
 * start with the record; the first picture fixes the opening time and starts the network watch and
 * the search for the stream host's address; stalls are added up as the player reports them.
 * Sending takes whatever has arrived by then and stops the record. Slow look-ups run off the main
 * queue and return through a weak pointer, so they neither block the screen nor keep a dropped
 * record alive.
 */
#include "player/KWLPlayerStatistics.h"

#include <algorithm>
#include <cctype>

#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/core/UIDevice+KWLAdditions.h"
#include "models/app/KWLBroadcast.h"
#include "models/base/KWLServerDateFormatter.h"
#include "network/KWLChinaNetCenterManager.h"
#include "network/KWLNetworkUtil.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/media/MediaPlayer.h"
#include "player/KWLReachability.h"

namespace {
// The port whose established connection names the stream server.
constexpr int kStreamPort = 1935;

// The unsigned char parameter keeps bytes above 127 from reaching std::tolower as negative values,
// which is undefined. The length does not change, so an offset found in the result also fits the
// original text.
std::string lowered(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}
}  // namespace

// The look-ups need weak_from_this, which is empty until a shared_ptr owns the object, so they
// start here and not in the constructor.
std::shared_ptr<KWLPlayerStatistics> KWLPlayerStatistics::statisticsWithUrl(const std::string& url) {
  auto statistics = std::make_shared<KWLPlayerStatistics>(url);
  statistics->startLookups();
  return statistics;
}

KWLPlayerStatistics::KWLPlayerStatistics(const std::string& url)
    : playURLString_(url),
      hostURLString_(KWLChinaNetCenterManager::hostOfURL(url)),
      streamID_(streamIDFromPath(KWLChinaNetCenterManager::pathOfURL(url))) {
  reset();
}

// The marker is found in a lowered copy but the text is cut from the original, so "/Live/Abc.flv"
// gives "Abc". "/broadcast/" is tried first and wins even when "/live/" comes earlier in the path.
// A path that ends at the marker gives an empty identifier, not none.
std::optional<std::string> KWLPlayerStatistics::streamIDFromPath(std::string_view path) {
  const std::string lower = lowered(path);
  std::size_t start = std::string::npos;
  for (const std::string_view marker : {std::string_view("/broadcast/"), std::string_view("/live/")}) {
    if (const auto at = lower.find(marker); at != std::string::npos) {
      start = at + marker.size();
      break;
    }
  }
  if (start == std::string::npos) return std::nullopt;
  std::string id(path.substr(start));
  // Each search starts again from the front, so a ".flv" formed by a removal goes too: "a.fl.flvv"
  // becomes "a.flv" and then "a".
  for (std::size_t at; (at = id.find(".flv")) != std::string::npos;) id.erase(at, 4);
  return id;
}

void KWLPlayerStatistics::reset() {
  startConnWall_ = foundation::Clock::current().wallNow();
  // Called from the constructor, so the opening time counts from the making of the record and
  // includes the player's own setup.
  startConn_ = foundation::Clock::current().now();
  startPlay_.reset();
  playerState_ = kConnecting;
  bufferingCount_ = 0;
  totalBufferingTime_ = 0;
}

// The external address is asked for only after the DNS list has come back, so a slow DNS look-up
// delays both.
void KWLPlayerStatistics::startLookups() {
  std::weak_ptr<KWLBaseStatistics> weak = weak_from_this();
  foundation::globalQueue().async([weak] {
    auto dns = KWLNetworkUtil::getDNSIPs();
    foundation::mainQueue().async([weak, dns = std::move(dns)] {
      auto self = std::static_pointer_cast<KWLPlayerStatistics>(weak.lock());
      if (!self) return;
      self->dnsArrary_ = dns;
      self->startFetchExternIP();
    });
  });
}

void KWLPlayerStatistics::setBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  broadcast_ = broadcast;
  broadcastID_ = broadcast ? broadcast->broadcastID() : std::nullopt;
}

// startPlay_ doubles as the once-only flag: a later call returns before it can move the opening
// time or start anything again. A record made at 10.0 s with its first picture at 11.5 s has an
// opening time of 1.5.
void KWLPlayerStatistics::playing() {
  if (startPlay_) return;
  startPlay_ = foundation::Clock::current().now();
  videoOpenCost_ = std::max(0.0, foundation::toSeconds(*startPlay_ - startConn_));
  playerState_ = kPlaying;
  startReachability();
  findRemoteIP();
}

std::optional<std::string> KWLPlayerStatistics::networkTypeForStatus(int status) {
  switch (status) {
    case KWLReachability::NotReachable: return std::string("unknow");
    case KWLReachability::ReachableViaWWAN: return std::string("3G/4G");
    case KWLReachability::ReachableViaWiFi: return std::string("wifi");
    default: return std::nullopt;
  }
}

void KWLPlayerStatistics::startReachability() {
  if (reachability_) return;
  reachability_ = KWLReachability::reachabilityWithHostname(
      KWLChinaNetCenterManager::hostOfURL(KWLNetworkingManager::baseURLString()));
  if (!reachability_) return;
  std::weak_ptr<KWLBaseStatistics> weak = weak_from_this();
  // Called off the main thread: the status is stored on the main queue.
  auto forward = [weak](KWLReachability& reachability) {
    const int status = reachability.currentReachabilityStatus();
    foundation::mainQueue().async([weak, status] {
      auto self = std::static_pointer_cast<KWLPlayerStatistics>(weak.lock());
      // A report still queued when stop drops the monitor is discarded.
      if (!self || !self->reachability_) return;
      // A status without a type of its own keeps the type stored last.
      if (auto type = networkTypeForStatus(status)) self->networkType_ = std::move(type);
    });
  };
  // One block serves both events, because it reads the status from the monitor itself. Both are
  // set before the notifier starts, so the first report finds them.
  reachability_->setReachableBlock(forward);
  reachability_->setUnreachableBlock(forward);
  reachability_->startNotifier();
}

void KWLPlayerStatistics::findRemoteIP() {
  // A host that is already an address needs no look-up.
  if (kwl_isValidIP(hostURLString_)) {
    remoteIP_ = hostURLString_;
    return;
  }
  std::weak_ptr<KWLBaseStatistics> weak = weak_from_this();
  foundation::globalQueue().async([weak, host = hostURLString_] {
    auto address = KWLNetworkUtil::parseIPV6Network(host, kStreamPort);
    foundation::mainQueue().async([weak, address = std::move(address)] {
      if (auto self = std::static_pointer_cast<KWLPlayerStatistics>(weak.lock()); self && address) {
        self->remoteIP_ = address;
      }
    });
  });
}

void KWLPlayerStatistics::buffering() { ++bufferingCount_; }

void KWLPlayerStatistics::addBufferTime(double seconds) {
  if (seconds > 0) totalBufferingTime_ += seconds;
}

foundation::Value KWLPlayerStatistics::playerStatisticsBody() {
  const auto end = foundation::Clock::current().now();
  const double elapsed = foundation::toSeconds(end - startConn_);
  foundation::Value body = foundation::Value::object();
  // The identifier is sent as null when it is unknown, while the optional fields below are left
  // out.
  body["broadcast_id"] = broadcastID_ ? foundation::Value(*broadcastID_) : foundation::Value(nullptr);
  if (auto user = KWLUtility::currentUserId()) body["user_id"] = *user;
  body["model_name"] = kwl_platformString();
  if (!playURLString_.empty()) body["play_url"] = playURLString_;
  body["link_state"] = 1;
  if (streamID_) body["stream_id"] = *streamID_;
  body["play_state"] = playerState_ == kPlaying ? 1 : 0;
  if (remoteIP_) body["stream_host"] = *remoteIP_;
  if (externIP()) body["extern_ip"] = *externIP();
  if (dnsArrary_) body["dns"] = *dnsArrary_;
  if (networkType_) body["network"] = *networkType_;
  double speed = 0;
  if (auto player = player_.lock(); player && elapsed > 0) {
    // Bytes to kilobits of 1024 bits per second: 1,024,000 bytes in 10 s give 8,192,000 bits,
    // 819,200 a second, so 800. The player is held weakly, so it must still be alive when the body
    // is built, or the speed stays 0.
    speed = double(player->numberOfBytesReceived()) * 8 / elapsed / 1024;
  }
  body["network_speed"] = speed;
  body["loading_time"] = startPlay_ ? videoOpenCost_ : 0.0;
  // A record that never showed a picture played for no time.
  body["playing_time"] = startPlay_ ? std::max(0.0, foundation::toSeconds(end - *startPlay_)) : 0.0;
  body["buffering_count"] = bufferingCount_;
  body["buffering_time"] = totalBufferingTime_;
  body["timestamp"] = KWLServerDateFormatter::stringFromDateForServer(foundation::Clock::current().wallNow());
  return body;
}

// The body must be built before stop, which sets kStopped: play_state is 1 only while the state is
// kPlaying, so the other order would report 0 for each record.
void KWLPlayerStatistics::sendPlayerStatistics() {
  if (sent_) return;
  sent_ = true;
  KWLNetworkingManagerBroadcast::leaveBroadcastWithParametes(playerStatisticsBody()).subscribe([](const auto&) {});
  stop();
}

void KWLPlayerStatistics::stop() {
  playerState_ = kStopped;
  // Moving the pointer out empties reachability_ before the notifier is stopped, and a second stop
  // finds nothing to do.
  if (auto reachability = std::move(reachability_)) reachability->stopNotifier();
}
