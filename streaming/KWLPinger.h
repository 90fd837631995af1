#pragma once
// The ICMP echo pinger the publish statistics use to measure round trips to the push
// host. The network layer provides the real one; until it is installed, KWLNoPinger
// stands in and reports no measurement.
#include <functional>
#include <string>

struct KWLPingSummary {
  double rtt = 0;  // round-trip time in seconds
};

enum class KWLPingFamily { Unknown = 0, IPv4, IPv6 };

class KWLPinger {
 public:
  virtual ~KWLPinger() = default;
  // Pings `address` once a second for about 5 seconds, calling `onReply` for each echo
  // reply on the calling thread, and returns when done. A failure ends the run quietly.
  virtual void runWithHostName(const std::string& address, KWLPingFamily family,
                               const std::function<void(const KWLPingSummary&)>& onReply) = 0;
};

class KWLNoPinger final : public KWLPinger {
 public:
  void runWithHostName(const std::string&, KWLPingFamily, const std::function<void(const KWLPingSummary&)>&) override {}
};
