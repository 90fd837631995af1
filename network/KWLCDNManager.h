#pragma once
// Remembers which CDN carried the last broadcast and how many frames its publisher dropped,
// and gives these facts to the next broadcast's creation request.
//
// Threads: main thread only.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class KWLCDNManager {
 public:
  static constexpr const char* kLastBroadcastCDNNameKey = "last_broadcast_cdn_name";
  static constexpr const char* kLastBroadcastCreatedOnKey = "last_broadcast_created_on";
  static constexpr const char* kLastBroadcastDroppedFrameKey = "last_broadcast_dropped_frame";
  static constexpr const char* kTimeFormat = "yyyy-MM-dd'T'HH:mm:ssZZZZZ";

  static KWLCDNManager& sharedInstance();
  KWLCDNManager() = default;

  // The push host names of the CDN providers, in the order they are tested (deployment
  // configuration).
  void setPushHostNames(std::vector<std::string> hosts) { pushHostNames_ = std::move(hosts); }
  const std::vector<std::string>& pushHostNames() const { return pushHostNames_; }

  // Stores the push URL; when it contains one of the push host names (the first in table
  // order, ignoring case), that host name becomes cdnName. Otherwise cdnName keeps its value.
  void updatePushURLString(const std::string& pushURLString);
  const std::string& pushURLString() const { return pushURLString_; }
  const std::optional<std::string>& cdnName() const { return cdnName_; }
  // The current time in kTimeFormat, in the device's time zone.
  std::string lastTime() const;
  std::int64_t totalDropFrameCount() const { return totalDropFrameCount_; }
  void setTotalDropFrameCount(std::int64_t count) { totalDropFrameCount_ = count; }

  // The report for a broadcast's creation request; empty while no CDN is known.
  nlohmann::json cdnKeyValues() const;
  void reset();

 private:
  std::vector<std::string> pushHostNames_;
  std::string pushURLString_;
  std::optional<std::string> cdnName_;
  std::int64_t totalDropFrameCount_ = 0;
};
