#pragma once
// Pings one host for a fixed time: one echo request as soon as the address is resolved,
// then one every second, and stops five seconds after the start; each reply goes to the
// delegate with its summary.
//
// Threads: a run belongs to the run loop of the thread that starts it; its pinger, timers
// and callbacks live there. stop(), isPinging() and the setters before a run are safe from
// any thread.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "network/KWLSondwellDelegate.h"
#include "network/SondwellDelegate.h"
#include "platform/foundation/Clock.h"

namespace foundation {
class RunLoop;
class Timer;
}  // namespace foundation

class KWLSondwell : public SondwellDelegate, public std::enable_shared_from_this<KWLSondwell> {
 public:
  static constexpr double kSendIntervalSeconds = 1.0;
  static constexpr double kRunSeconds = 5.0;

  static std::shared_ptr<KWLSondwell> create();
  KWLSondwell() = default;
  ~KWLSondwell() override;

  void setDelegate(std::weak_ptr<KWLSondwellDelegate> delegate);
  void setForceIPv4(bool force) { forceIPv4_ = force; }
  void setForceIPv6(bool force) { forceIPv6_ = force; }
  bool forceIPv4() const { return forceIPv4_; }
  bool forceIPv6() const { return forceIPv6_; }
  // The length of a run and the time between requests (shorter ones suit tests).
  void setRunDuration(foundation::Duration d) { runDuration_ = d; }
  void setSendInterval(foundation::Duration d) { sendInterval_ = d; }
  bool isPinging() const { return isPinging_.load(); }
  // The pinger of the current run; empty before and after. Run-loop thread.
  const std::shared_ptr<Sondwell>& pinger() const { return pinger_; }

  // Starts a run on the current thread's run loop and returns at once; `ended` is called
  // there once when the run ends (at the time limit, on a failure or on stop()).
  void startWithHostName(const std::string& hostName, std::function<void()> ended = {});
  // Pings the host and returns when the run has ended, running the current thread's run
  // loop meanwhile (not for the main thread under a manual clock).
  void runWithHostName(const std::string& hostName);
  // Sends one echo request with the default payload.
  void sendPing();
  // Ends the run now. Any thread; the run ends on its own loop.
  void stop();

  // SondwellDelegate
  void sondwellDidStartWithAddress(Sondwell&, std::span<const std::uint8_t>) override;
  void sondwellDidFailWithError(Sondwell&, const foundation::Error&) override;
  void sondwellDidFailToSendPacket(Sondwell&, std::span<const std::uint8_t>, std::uint16_t,
                                   const foundation::Error&) override;
  void sondwellDidReceivePingResponsePacketWithSummary(Sondwell&, std::span<const std::uint8_t>, std::uint16_t,
                                                       const SondwellSummary&) override;

 private:
  void endRun();
  void invalidateSendTimer();

  std::mutex delegateMutex_;
  std::weak_ptr<KWLSondwellDelegate> delegate_;
  std::atomic<bool> forceIPv4_{false};
  std::atomic<bool> forceIPv6_{false};
  foundation::Duration runDuration_ = foundation::seconds(kRunSeconds);
  foundation::Duration sendInterval_ = foundation::seconds(kSendIntervalSeconds);
  std::atomic<bool> isPinging_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<foundation::RunLoop*> loop_{nullptr};

  std::shared_ptr<Sondwell> pinger_;
  std::shared_ptr<foundation::Timer> sendTimer_;
  std::shared_ptr<foundation::Timer> stopTimer_;
  std::function<void()> ended_;
};
