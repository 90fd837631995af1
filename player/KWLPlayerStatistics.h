#pragma once
// One record per player: how long the stream took to show its first picture, how long it
// played, how often and how long it stalled, the addresses involved and the throughput.
// Sending it (the body of leaveBroadcast) is how a viewer leaves a broadcast.
//
// Durations come from the monotonic clock (foundation::Clock), so a step of the wall
// clock cannot make them negative or huge; the wall clock only stamps start and end. The
// broadcast's identifier is copied when the broadcast is set, so a record whose broadcast
// has since been released still says which broadcast it leaves.
//
// The DNS servers and the stream server's address are looked up on the global queue and
// stored on the main queue. From the first picture until the record stops, a reachability
// monitor for the service's own host gives the network type ("wifi", "3G/4G", "unknow");
// its reports move to the main queue before they are stored. Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "player/KWLBaseStatistics.h"

class KWLBroadcast;
class KWLReachability;
namespace media {
class MediaPlayer;
}

class KWLPlayerStatistics : public KWLBaseStatistics {
 public:
  enum PlayerState : std::int32_t { kConnecting = 1, kPlaying = 2, kStopped = 3 };

  // initWithUrl: a record for a player about to start on `url`; starts the DNS-server and
  // external-address look-ups.
  static std::shared_ptr<KWLPlayerStatistics> statisticsWithUrl(const std::string& url);
  explicit KWLPlayerStatistics(const std::string& url);

  // The first picture is on screen (once per record).
  void playing();
  // The player reported a stall.
  void buffering();
  // Waiting time in seconds; values that are not positive are ignored.
  void addBufferTime(double seconds);
  // Builds the leave body, sends it once (the reply is ignored) and stops.
  void sendPlayerStatistics();
  void stop();

  void setMediaPlayerController(const std::shared_ptr<media::MediaPlayer>& player) { player_ = player; }
  void setBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast);

  // The leave body as it would be sent now (endPlayTime taken as now).
  foundation::Value playerStatisticsBody();

  // "/live/abc.flv" gives "abc": the text after "/broadcast/" or "/live/" (compared without
  // case), with every ".flv" removed; none without either marker.
  static std::optional<std::string> streamIDFromPath(std::string_view path);
  // The network type sent for a reachability status: "unknow" (not reachable), "3G/4G"
  // (mobile network), "wifi"; none for any other status.
  static std::optional<std::string> networkTypeForStatus(int status);

  const std::string& playURLString() const { return playURLString_; }
  const std::string& hostURLString() const { return hostURLString_; }
  const std::optional<std::string>& streamID() const { return streamID_; }
  std::int32_t playerState() const { return playerState_; }
  std::int64_t bufferingCount() const { return bufferingCount_; }
  double totalBufferingTime() const { return totalBufferingTime_; }
  double videoOpenCost() const { return videoOpenCost_; }
  const std::optional<std::vector<std::string>>& dnsArrary() const { return dnsArrary_; }
  const std::optional<std::string>& remoteIP() const { return remoteIP_; }
  const std::optional<std::string>& networkType() const { return networkType_; }
  // The monitor watching the network while the record is playing (none before the first
  // picture and after the record stopped).
  const std::shared_ptr<KWLReachability>& reachability() const { return reachability_; }
  bool sent() const { return sent_; }

 private:
  void reset();
  void startLookups();
  void findRemoteIP();
  void startReachability();

  std::string playURLString_;
  std::string hostURLString_;
  std::optional<std::string> streamID_;
  foundation::WallTime startConnWall_{};
  foundation::TimePoint startConn_{};
  std::optional<foundation::TimePoint> startPlay_;
  double videoOpenCost_ = 0;
  std::int32_t playerState_ = kConnecting;
  std::int64_t bufferingCount_ = 0;
  double totalBufferingTime_ = 0;
  std::optional<std::vector<std::string>> dnsArrary_;
  std::optional<std::string> remoteIP_;
  std::optional<std::string> networkType_;
  std::shared_ptr<KWLReachability> reachability_;
  std::weak_ptr<media::MediaPlayer> player_;
  std::weak_ptr<KWLBroadcast> broadcast_;
  std::optional<std::int64_t> broadcastID_;
  bool sent_ = false;
};
