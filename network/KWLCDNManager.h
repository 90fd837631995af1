#pragma once
// Remembers which CDN carried the last broadcast and how many frames its publisher dropped,
// and gives these facts to the next broadcast's creation request.
//
// The five CDN push host names are deployment configuration: ChinaNetCenter's is the
// "push_host" of the configuration's "chinanetcenter" section, the others come from its
// "cdn_push_hosts" section:
//   "cdn_push_hosts": { "chinacache": "…", "ucloud": "…", "ksyun": "…", "dnion": "…" }
// Missing or empty names are left out (an empty name would match every URL).
//
// Threads: main thread only.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class KWLConfigurationFile;

class KWLCDNManager {
 public:
  static constexpr const char* kLastBroadcastCDNNameKey = "last_broadcast_cdn_name";
  static constexpr const char* kLastBroadcastCreatedOnKey = "last_broadcast_created_on";
  static constexpr const char* kLastBroadcastDroppedFrameKey = "last_broadcast_dropped_frame";
  static constexpr const char* kTimeFormat = "yyyy-MM-dd'T'HH:mm:ssZZZZZ";

  static KWLCDNManager& sharedInstance();
  KWLCDNManager() = default;

  // The push host names of the CDN providers, in the order they are tested. Until names are
  // set, they are read from the program's configuration file at each use.
  void setPushHostNames(std::vector<std::string> hosts) { pushHostNames_ = std::move(hosts); }
  std::vector<std::string> pushHostNames() const;
  // The names a configuration holds, in table order.
  static std::vector<std::string> pushHostNamesFromConfiguration(const KWLConfigurationFile& configuration);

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
  std::optional<std::vector<std::string>> pushHostNames_;
  std::string pushURLString_;
  std::optional<std::string> cdnName_;
  std::int64_t totalDropFrameCount_ = 0;
};
