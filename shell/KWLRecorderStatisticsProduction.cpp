/*
 * Connects the publish statistics to the application through small adapters and lambdas. The
 * installer at the end fills the service table; the statistics then call the entries when they
 * need a value, a network watch or a pinger. Watches and pingers are made new for each request,
 * while the external address is one object for the process, filled by a fetch and read separately
 * under a lock.
 */
#include "shell/KWLRecorderStatisticsProduction.h"

#include <mutex>
#include <optional>
#include <string>

#include "app/core/KWLUtility.h"
#include "network/KWLCDNManager.h"
#include "network/KWLNetworkingManager+User.h"
#include "network/KWLSondwell.h"
#include "network/KWLSondwellDelegate.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/InterfaceAddresses.h"
#include "streaming/KWLPinger.h"
#include "streaming/KWLRecorderStatisticsServices.h"

namespace {

// The ICMP pinger of the network layer, run on the calling queue's run loop.
class SondwellPinger final : public KWLPinger {
 public:
  void runWithHostName(const std::string& address, KWLPingFamily family,
                       const std::function<void(const KWLPingSummary&)>& onReply) override {
    // Adapts the pinger's delegate interface to the plain callback, passing on the round-trip
    // value of a summary and nothing else.
    class Replies final : public KWLSondwellDelegate {
     public:
      explicit Replies(std::function<void(const KWLPingSummary&)> onReply) : onReply_(std::move(onReply)) {}
      void sondwellDidReceiveReplyWithSummary(Sondwell&, const SondwellSummary& summary) override {
        if (onReply_) onReply_({summary.rtt()});
      }

     private:
      std::function<void(const KWLPingSummary&)> onReply_;
    };
    auto replies = std::make_shared<Replies>(onReply);
    auto sondwell = KWLSondwell::create();
    sondwell->setDelegate(replies);
    // Both flags come from the same family, so at most one is true; they and the delegate are set
    // before the run begins.
    sondwell->setForceIPv4(family == KWLPingFamily::IPv4);
    sondwell->setForceIPv6(family == KWLPingFamily::IPv6);
    sondwell->runWithHostName(address);
  }
};

// Reachability from this machine's interfaces: 2 (Wi-Fi, the stand-in's name for any
// network) while an interface other than loopback has an address, else 0. Looked at on
// start and every 2 s on the main run loop; a change is reported.
class InterfaceNetworkWatch final : public KWLNetworkWatch {
 public:
  static constexpr double kIntervalSeconds = 2.0;

  void start(std::function<void(int status)> onChange) override {
    // A second start drops the former timer, so one watch does not poll twice.
    stop();
    // -1 equals neither status that currentStatus returns (0 or 2), so the first look is reported
    // even when there is no network. The value is shared because look is copied into both the
    // queued task and the timer, and both copies must compare with the same last status.
    auto last = std::make_shared<int>(-1);
    auto look = [onChange = std::move(onChange), last] {
      const int status = currentStatus();
      if (status == *last) return;
      *last = status;
      if (onChange) onChange(status);
    };
    // Queued for the main run loop so that the first report does not wait for the 2 s timer.
    foundation::RunLoop::main().async(look);
    timer_ = foundation::Timer::scheduled(foundation::seconds(kIntervalSeconds), true,
                                          [look](foundation::Timer&) { look(); }, foundation::RunLoopMode::Common,
                                          &foundation::RunLoop::main());
  }
  void stop() override {
    if (timer_) timer_->invalidate();
    timer_.reset();
  }
  ~InterfaceNetworkWatch() override { stop(); }

 private:
  static int currentStatus() {
    const auto addresses = net::interfaceAddresses();
    if (!addresses) return 0;
    // One address outside loopback is enough. A failed lookup, an empty list and loopback alone
    // all give 0.
    for (const auto& a : *addresses) {
      if (!a.isLoopback) return 2;
    }
    return 0;
  }
  std::shared_ptr<foundation::Timer> timer_;
};

// The device's public address as the server reports it; the latest reply, none before one
// or after a failure.
class ExternalAddress {
 public:
  static ExternalAddress& shared() {
    static ExternalAddress address;
    return address;
  }
  void startFetch() {
    // The request starts on the main queue whichever queue asked. Capturing this is sound because
    // the object is a static that lives as long as the process. The lock lets address() be read
    // from another thread while a reply is stored.
    foundation::mainQueue().async([this] {
      KWLNetworkingManagerUser::getUserIP().subscribe(
          [this](const std::string& ip) {
            std::lock_guard lock(mutex_);
            // An empty reply also replaces an earlier address, so a stale one is not kept.
            address_ = ip.empty() ? std::nullopt : std::optional<std::string>(ip);
          },
          [this](const rx::Error&) {
            std::lock_guard lock(mutex_);
            address_.reset();
          });
    });
  }
  std::optional<std::string> address() const {
    std::lock_guard lock(mutex_);
    return address_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> address_;
};

}  // namespace

void KWLInstallRecorderStatisticsServices() {
  auto& services = KWLRecorderStatisticsServices::shared();
  services.currentUserId = [] {
    // No signed-in user gives no value instead of a made-up id; 42 becomes the text "42".
    const auto id = KWLUtility::currentUserId();
    return id ? std::optional<std::string>(std::to_string(*id)) : std::nullopt;
  };
  services.setTotalDropFrameCount = [](std::int64_t count) {
    KWLCDNManager::sharedInstance().setTotalDropFrameCount(count);
  };
  services.makeNetworkWatch = [] { return std::shared_ptr<KWLNetworkWatch>(std::make_shared<InterfaceNetworkWatch>()); };
  services.makePinger = [] { return std::shared_ptr<KWLPinger>(std::make_shared<SondwellPinger>()); };
  services.startFetchExternIP = [] { ExternalAddress::shared().startFetch(); };
  services.externIP = [] { return ExternalAddress::shared().address(); };
}
