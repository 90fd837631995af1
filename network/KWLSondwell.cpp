/*
 * Runs one Sondwell for a limited time and passes its replies on. startWithHostName() creates the
 * pinger, the resolved address sets off the stop timer and the repeating send timer, and endRun()
 * takes everything down for the time limit, a failure or stop() alike. The timers and the pinger
 * hold only weak pointers to this object, so it needs a shared owner while it pings.
 */
#include "network/KWLSondwell.h"

#include "network/Sondwell.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

std::shared_ptr<KWLSondwell> KWLSondwell::create() { return std::make_shared<KWLSondwell>(); }

KWLSondwell::~KWLSondwell() {
  // endRun() cannot serve here, because shared_from_this() throws once the last owner is gone.
  invalidateSendTimer();
  if (stopTimer_) stopTimer_->invalidate();
  if (pinger_) pinger_->stop();
}

void KWLSondwell::setDelegate(std::weak_ptr<KWLSondwellDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

void KWLSondwell::startWithHostName(const std::string& hostName, std::function<void()> ended) {
  foundation::RunLoop* loop = foundation::RunLoop::current();
  if (!loop) loop = &foundation::RunLoop::main();
  loop_ = loop;
  ended_ = std::move(ended);
  isPinging_ = true;
  // stop() sets its flag before it reads loop_, and this reads the flag after storing loop_, so a
  // stop() racing with the start is seen by at least one side.
  if (stopRequested_) {
    endRun();
    return;
  }
  pinger_ = Sondwell::create(hostName);
  // With both flags set neither branch applies, and either address family is accepted.
  if (forceIPv4_ && !forceIPv6_) pinger_->setAddressStyle(SondwellAddressStyle::IPv4);
  else if (forceIPv6_ && !forceIPv4_) pinger_->setAddressStyle(SondwellAddressStyle::IPv6);
  pinger_->setDelegate(weak_from_this());
  pinger_->start();
}

void KWLSondwell::runWithHostName(const std::string& hostName) {
  startWithHostName(hostName);
  foundation::RunLoop* loop = loop_.load();
  while (isPinging_) loop->runOnce(std::chrono::seconds(1));
}

void KWLSondwell::sendPing() {
  if (pinger_) pinger_->sendPingWithData();
}

void KWLSondwell::stop() {
  stopRequested_ = true;
  foundation::RunLoop* loop = loop_.load();
  if (!loop) return;  // not started: a later start ends at once
  if (loop->isCurrent()) {
    endRun();
    return;
  }
  loop->async([self = shared_from_this()] { self->endRun(); });
}

void KWLSondwell::invalidateSendTimer() {
  if (sendTimer_) sendTimer_->invalidate();
  sendTimer_.reset();
}

void KWLSondwell::endRun() {
  auto self = shared_from_this();
  invalidateSendTimer();
  if (stopTimer_) stopTimer_->invalidate();
  stopTimer_.reset();
  if (pinger_) pinger_->stop();
  pinger_.reset();
  // exchange() lets just the first of several ends, such as a stop() close to the time limit, call
  // ended_.
  if (!isPinging_.exchange(false)) return;
  if (auto ended = std::move(ended_)) {
    ended_ = nullptr;
    ended();
  }
}

void KWLSondwell::sondwellDidStartWithAddress(Sondwell&, std::span<const std::uint8_t>) {
  foundation::RunLoop* loop = loop_.load();
  std::weak_ptr<KWLSondwell> weak = weak_from_this();
  // Set before the first send, so that a run whose first send fails still ends; the time spent on
  // the lookup is not counted in the limit.
  stopTimer_ = foundation::Timer::scheduled(
      runDuration_, false,
      [weak](foundation::Timer&) {
        if (auto self = weak.lock()) self->endRun();
      },
      foundation::RunLoopMode::Default, loop);
  sendPing();
  if (!pinger_) return;  // the first send failed
  sendTimer_ = foundation::Timer::scheduled(
      sendInterval_, true,
      [weak](foundation::Timer&) {
        if (auto self = weak.lock()) self->sendPing();
      },
      foundation::RunLoopMode::Default, loop);
}

void KWLSondwell::sondwellDidFailWithError(Sondwell&, const foundation::Error&) { endRun(); }

void KWLSondwell::sondwellDidFailToSendPacket(Sondwell&, std::span<const std::uint8_t>, std::uint16_t,
                                              const foundation::Error&) {
  // Sending stops for this host; the run still ends at its time limit.
  invalidateSendTimer();
  if (pinger_) pinger_->stop();
  pinger_.reset();
}

void KWLSondwell::sondwellDidReceivePingResponsePacketWithSummary(Sondwell& pinger, std::span<const std::uint8_t>,
                                                                  std::uint16_t, const SondwellSummary& summary) {
  std::shared_ptr<KWLSondwellDelegate> delegate;
  {
    // The lock covers only the copy, so the delegate may call setDelegate() from its callback
    // without a deadlock.
    std::lock_guard lock(delegateMutex_);
    delegate = delegate_.lock();
  }
  if (delegate) delegate->sondwellDidReceiveReplyWithSummary(pinger, summary);
}
