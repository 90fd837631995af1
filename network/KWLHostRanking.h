#pragma once
// Ranks the data-centre test hosts by ICMP round-trip time: pings every host at the same
// time for a few seconds, evaluates twelve seconds after the start (a trimmed mean per
// host, fastest first) and reports the ranking once.
//
// Each ranking is a generation of its own: starting a new one cancels the previous one's
// evaluation timer and stops its pingers, and replies of an earlier generation never
// reach the new table. One ranking makes at most one report.
//
// Threads: main thread only, except hostsDictionary() (any thread). The pingers run on a
// serial queue of their own ("com.qtx.sondwell") unless another run loop is given.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"

namespace foundation {
class RunLoop;
class SerialQueue;
}  // namespace foundation

class KWLHostRanking {
 public:
  static constexpr const char* kUpdateHostRankingPath = "/api/v4/updateHostRanking";
  static constexpr const char* kRankedHostsKey = "ranked_datacenter_test_hosts";
  static constexpr const char* kQueueLabel = "com.qtx.sondwell";
  static constexpr double kEvaluationDelaySeconds = 12.0;

  struct Record {
    std::string host;
    double rtt = 0;  // seconds
  };
  // Host name as listed by the server -> round-trip times in seconds, in arrival order.
  using HostsDictionary = std::map<std::string, std::vector<double>>;
  // Posts the report: the API path and its parameters. Main thread.
  using Reporter = std::function<void(const std::string& path, const nlohmann::json& parameters)>;
  // Receives the fastest host of a ranking. Main thread.
  using FastestHostHandler = std::function<void(const std::string& host)>;

  struct Options {
    Reporter reporter;
    FastestHostHandler fastestHostHandler;
    // Whether the device has a routable IPv6 address; pingers then use IPv6 only, else
    // IPv4 only. Defaults to KWLNetworkUtil::isIPV6Network.
    std::function<bool()> ipv6Available;
    // The run loop the pingers live on; by default a serial queue owned by the ranking.
    foundation::RunLoop* pingLoop = nullptr;
    foundation::Duration evaluationDelay = foundation::seconds(kEvaluationDelaySeconds);
    foundation::Duration runDuration = foundation::seconds(5.0);
    foundation::Duration sendInterval = foundation::seconds(1.0);
  };

  explicit KWLHostRanking(Options options);
  // Production: reports through the API client and hands the fastest host to
  // KWLUtility::setHost.
  KWLHostRanking();
  ~KWLHostRanking();
  KWLHostRanking(const KWLHostRanking&) = delete;
  KWLHostRanking& operator=(const KWLHostRanking&) = delete;

  void setReporter(Reporter reporter) { options_.reporter = std::move(reporter); }
  void setFastestHostHandler(FastestHostHandler handler) { options_.fastestHostHandler = std::move(handler); }

  // Starts a ranking of `hosts`, replacing any ranking still running.
  void pingWithHosts(const std::vector<std::string>& hosts);
  // The same from the server's value: a list of host-name texts; anything else pings nothing
  // (the evaluation still runs, and finds nothing to report).
  void pingWithHosts(const nlohmann::json& hosts);
  // Evaluates and reports the current ranking now (the evaluation timer's action); a
  // ranking is evaluated once.
  void completePing();
  bool isRanking() const;

  // A snapshot of the current ranking's samples.
  HostsDictionary hostsDictionary() const;

  // The records of hosts with samples, fastest first. Per host: the samples sorted, with
  // three or more the smallest and the largest dropped, and the mean of the rest, each
  // sample rounded to single precision before it is summed.
  static std::vector<Record> rankedHosts(const HostsDictionary& samples);
  // {"ranked_datacenter_test_hosts": [{"host": ..., "rtt": ...}, ...]}
  static nlohmann::json rankingParameters(const std::vector<Record>& records);

 private:
  class Generation;
  void cancelGeneration();

  Options options_;
  std::unique_ptr<foundation::SerialQueue> queue_;
  std::shared_ptr<Generation> generation_;
};
