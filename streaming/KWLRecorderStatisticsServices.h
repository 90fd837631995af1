#pragma once
// What the publish statistics need of the neighbouring subsystems (signed-in user,
// device model, server dates, DNS servers, the push host's connected address, the
// external address, the CDN report, the network watch and the pinger), as replaceable
// functions. shared() holds the process-wide set; the app fills in the real services as
// they land, tests pass their own. Any thread reads; set up before use.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"

class KWLPinger;

// Reachability as the statistics see it: status 0 not reachable, 1 cellular, 2 Wi-Fi.
class KWLNetworkWatch {
 public:
  virtual ~KWLNetworkWatch() = default;
  // Calls `onChange` with the current status on every change (the caller moves it to
  // the main queue).
  virtual void start(std::function<void(int status)> onChange) = 0;
  virtual void stop() = 0;
};

struct KWLRecorderStatisticsServices {
  std::function<std::optional<std::string>()> currentUserId;
  std::function<std::string()> platformString;
  std::function<std::string(foundation::WallTime)> stringFromDateForServer;
  std::function<std::vector<std::string>()> getDNSIPs;
  // The address of `host` to which the device holds an established TCP connection.
  std::function<std::optional<std::string>(const std::string& host, int port)> parseIPV6Network;
  std::function<void()> startFetchExternIP;
  std::function<std::optional<std::string>()> externIP;
  std::function<void(std::int64_t)> setTotalDropFrameCount;
  std::function<std::shared_ptr<KWLNetworkWatch>()> makeNetworkWatch;
  std::function<std::shared_ptr<KWLPinger>()> makePinger;

  // Working defaults: no user, uname's machine, UTC "yyyy-MM-dd HH:mm:ss", the
  // resolver's name servers, a connection lookup in the TCP table, no external address,
  // no CDN report, no network watch, and the pinger that measures nothing.
  static KWLRecorderStatisticsServices defaults();
  static KWLRecorderStatisticsServices& shared();
};

// Address-text tests (isValidIP, isIPv4IP, isIPv6IP).
bool isIPv4IP(const std::string& text);
bool isIPv6IP(const std::string& text);
inline bool isValidIP(const std::string& text) { return isIPv4IP(text) || isIPv6IP(text); }
