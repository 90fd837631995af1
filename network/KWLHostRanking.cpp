#include "network/KWLHostRanking.h"

#include "platform/foundation/Json.h"

#include <algorithm>
#include <mutex>

#include "app/core/KWLUtility.h"
#include "network/KWLNetworkUtil.h"
#include "network/KWLNetworkingManager.h"
#include "network/KWLSondwell.h"
#include "network/Sondwell.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

// One ranking: its table, its pingers and its evaluation timer. The pingers report here;
// once cancelled, the generation records nothing more.
class KWLHostRanking::Generation : public KWLSondwellDelegate {
 public:
  void sondwellDidReceiveReplyWithSummary(Sondwell& pinger, const SondwellSummary& summary) override {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    table_[pinger.hostName()].push_back(summary.rtt());
  }

  HostsDictionary snapshot() const {
    std::lock_guard lock(mutex_);
    return table_;
  }

  void add(std::shared_ptr<KWLSondwell> sondwell) {
    std::lock_guard lock(mutex_);
    sondwells_.push_back(std::move(sondwell));
  }

  // Stops recording, invalidates the evaluation timer (whose action points at the ranking)
  // and ends every run still going, on the pingers' own loop, where the last references to
  // the pingers are dropped. A ranking that pinged nothing has no loop and no runs.
  void cancel(foundation::RunLoop* loop) {
    std::vector<std::shared_ptr<KWLSondwell>> sondwells;
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
      sondwells.swap(sondwells_);
    }
    if (timer) timer->invalidate();
    timer.reset();
    if (loop && !sondwells.empty()) {
      loop->async([sondwells = std::move(sondwells)] {
        for (const auto& s : sondwells) s->stop();
      });
    }
  }

  bool evaluated = false;  // main thread
  std::shared_ptr<foundation::Timer> timer;  // main thread

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  HostsDictionary table_;
  std::vector<std::shared_ptr<KWLSondwell>> sondwells_;
};

KWLHostRanking::KWLHostRanking() : KWLHostRanking(Options{}) {
  // Production posts the report through the API client (results are ignored) and keeps the
  // fastest host's first label as the current host.
  options_.reporter = [](const std::string& path, const nlohmann::json& parameters) {
    KWLNetworkingManager::postRequestWithPath(path, parameters, {}, {});
  };
  options_.fastestHostHandler = [](const std::string& host) { KWLUtility::setHost(host); };
}

KWLHostRanking::KWLHostRanking(Options options) : options_(std::move(options)) {
  if (!options_.ipv6Available) options_.ipv6Available = [] { return KWLNetworkUtil::isIPV6Network(); };
}

KWLHostRanking::~KWLHostRanking() {
  cancelGeneration();
  // The queue runs the posted stops, then its thread ends.
  queue_.reset();
}

void KWLHostRanking::cancelGeneration() {
  if (!generation_) return;
  foundation::RunLoop* loop = options_.pingLoop ? options_.pingLoop : (queue_ ? &queue_->runLoop() : nullptr);
  generation_->cancel(loop);
  generation_.reset();
}

bool KWLHostRanking::isRanking() const { return generation_ && !generation_->evaluated; }

void KWLHostRanking::pingWithHosts(const nlohmann::json& hosts) {
  std::vector<std::string> names;
  if (hosts.is_array()) {
    for (const auto& h : hosts) {
      if (h.is_string()) names.push_back(h.get<std::string>());
    }
  }
  pingWithHosts(names);
}

void KWLHostRanking::pingWithHosts(const std::vector<std::string>& hosts) {
  cancelGeneration();
  auto generation = std::make_shared<Generation>();
  generation_ = generation;

  std::weak_ptr<Generation> weakGeneration = generation;
  generation->timer = foundation::Timer::scheduled(
      options_.evaluationDelay, false,
      [this, weakGeneration](foundation::Timer&) {
        if (weakGeneration.lock() == generation_) completePing();
      },
      foundation::RunLoopMode::Default, &foundation::RunLoop::main());

  if (hosts.empty()) return;
  foundation::RunLoop* loop = options_.pingLoop;
  if (!loop) {
    if (!queue_) queue_ = std::make_unique<foundation::SerialQueue>(kQueueLabel);
    loop = &queue_->runLoop();
  }
  const bool ipv6 = options_.ipv6Available();
  for (const auto& host : hosts) {
    auto sondwell = KWLSondwell::create();
    sondwell->setDelegate(generation);
    sondwell->setForceIPv6(ipv6);
    sondwell->setForceIPv4(!ipv6);
    sondwell->setRunDuration(options_.runDuration);
    sondwell->setSendInterval(options_.sendInterval);
    generation->add(sondwell);
    // Every host starts at once: the runs share the loop and all end within the window.
    loop->async([sondwell, host] { sondwell->startWithHostName(host); });
  }
}

void KWLHostRanking::completePing() {
  auto generation = generation_;
  if (!generation || generation->evaluated) return;
  generation->evaluated = true;
  if (generation->timer) generation->timer->invalidate();

  const auto records = rankedHosts(generation->snapshot());
  cancelGeneration();
  if (records.empty()) return;
  if (options_.fastestHostHandler) options_.fastestHostHandler(records.front().host);
  if (options_.reporter) {
    options_.reporter(kUpdateHostRankingPath, rankingParameters(records));
  } else {
    foundation::logWarning("KWLHostRanking", "no reporter; ranking of " + std::to_string(records.size()) +
                                                 " hosts not sent");
  }
}

KWLHostRanking::HostsDictionary KWLHostRanking::hostsDictionary() const {
  auto generation = generation_;
  return generation ? generation->snapshot() : HostsDictionary{};
}

std::vector<KWLHostRanking::Record> KWLHostRanking::rankedHosts(const HostsDictionary& samples) {
  std::vector<Record> records;
  for (const auto& [host, rtts] : samples) {
    if (rtts.empty()) continue;
    std::vector<double> sorted = rtts;
    std::sort(sorted.begin(), sorted.end());
    auto first = sorted.begin();
    auto last = sorted.end();
    if (sorted.size() > 2) {
      ++first;
      --last;
    }
    double sum = 0;
    for (auto it = first; it != last; ++it) sum += static_cast<float>(*it);
    records.push_back({host, sum / static_cast<double>(last - first)});
  }
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.rtt < b.rtt; });
  return records;
}

nlohmann::json KWLHostRanking::rankingParameters(const std::vector<Record>& records) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : records) list.push_back({{"host", r.host}, {"rtt", r.rtt}});
  return {{kRankedHostsKey, std::move(list)}};
}
