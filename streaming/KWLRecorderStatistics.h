#pragma once
// Collects what the server wants to know about one broadcaster's publishing: where the
// stream goes, how the network looks and how the stream fares, and yields the key-value
// record sent with every broadcast ping.
//
// Threads: the callback methods from the recorder's movie-processing queue; each
// collection runs on a serial queue "ping.qeueu" of its own, which ends with it and keeps
// the object alive meanwhile (so the object must be owned by a shared pointer to collect,
// and destruction never waits for a collection); recorderKeyValues and the rest from the
// view model's thread (main queue). Counters are atomics; the replaced
// values (round trips, DNS list, network type, push-host address) sit behind one mutex.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "streaming/KWLPinger.h"
#include "streaming/KWLRecorderStatisticsCallback.h"
#include "streaming/KWLRecorderStatisticsServices.h"

class KWLRecorderStatistics : public KWLRecorderStatisticsCallback,
                              public std::enable_shared_from_this<KWLRecorderStatistics> {
 public:
  // initWithUrlString:
  explicit KWLRecorderStatistics(const std::string& pushUrl,
                                 KWLRecorderStatisticsServices services = KWLRecorderStatisticsServices::shared());
  ~KWLRecorderStatistics() override;

  void startCollectInfo();
  nlohmann::json recorderKeyValues();
  void stop();
  void destroyReachability();
  void updateCDNManager();

  void updateLostPacket(std::int64_t total, std::int64_t continuous) override;
  void updateSendPacket(std::int64_t size, std::uint64_t dataType) override;
  void increaseDropFrame() override;
  void increaseVideoPacket() override;
  // sondwell:didReceiveReplyWithSummary:
  void sondwell(KWLPinger& pinger, const KWLPingSummary& summary);

  const std::string& pushURLString() const { return pushURLString_; }
  const std::string& hostURLString() const { return hostURLString_; }
  std::optional<std::string> streamID() const { return streamID_; }
  std::optional<std::string> remoteIP() const;
  std::optional<std::string> networkType() const;
  std::vector<double> rttArray() const;
  std::int64_t uploadSpeedAverage() const { return uploadSpeedAverage_.load(); }
  std::int64_t totalLostPackets() const { return totalLostPackets_.load(); }
  std::int64_t continuousLostPackets() const { return continuousLostPackets_.load(); }
  std::int64_t dropFrameCount() const { return dropFrameCount_.load(); }
  std::int64_t totalVideoPacket() const { return totalVideoPacket_.load(); }
  double dropFrameRatio() const { return dropFrameRatio_.load(); }

  // The network type text for a reachability status ("wifi", "3G/4G", "unknow"), or
  // nothing for another status.
  static std::optional<std::string> networkTypeForStatus(int status);
  // The stream id of a push URL's path ("/broadcast/<id>" first, then "/live/<id>").
  static std::optional<std::string> streamIdFromPath(const std::string& path);

 private:
  void collect();
  void getRemoteHost();

  KWLRecorderStatisticsServices services_;
  std::string pushURLString_;
  std::string hostURLString_;
  std::optional<std::string> streamID_;
  std::shared_ptr<KWLPinger> sondwell_;
  std::shared_ptr<KWLNetworkWatch> reachability_;

  mutable std::mutex mutex_;
  std::optional<std::string> remoteIP_;
  std::optional<std::string> networkType_;
  std::optional<std::vector<std::string>> dnsArrary_;
  std::vector<double> rttMutableArray_;

  std::atomic<double> startTime_{0};
  std::atomic<double> lastTime_{0};
  std::atomic<double> currentTime_{0};
  std::atomic<std::uint64_t> totalPacketSize_{0};
  std::atomic<std::uint64_t> sendPacketCount_{0};
  std::atomic<std::int64_t> uploadSpeedAverage_{0};
  std::atomic<std::int64_t> totalLostPackets_{0};
  std::atomic<std::int64_t> continuousLostPackets_{0};
  std::atomic<std::int64_t> dropFrameCount_{0};
  std::atomic<std::int64_t> totalVideoPacket_{0};
  std::atomic<double> dropFrameRatio_{0};
};
