/*
 * Watches the network interfaces and turns each look into a status. A repeating timer posts looks
 * to the global queue; report stores the status and calls a block when it changed. running_ gates
 * both ends: a repeated start or stop does nothing, and a look that reaches report after a stop is
 * discarded.
 */
#include "player/KWLReachability.h"

#include <mutex>
#include <string_view>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/net/InterfaceAddresses.h"

namespace {

constexpr double kLookIntervalSeconds = 2.0;

std::mutex& factoryMutex() {
  static std::mutex mutex;
  return mutex;
}

KWLReachability::Factory& factorySlot() {
  static KWLReachability::Factory factory;
  return factory;
}

bool isModemInterface(std::string_view name) {
  // A name shorter than the prefix compares unequal, since substr clips: "wwan0" matches, "eth0"
  // does not.
  for (const std::string_view prefix : {"wwan", "wwp", "ppp", "rmnet", "usb"}) {
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<KWLReachability> KWLReachability::reachabilityWithHostname(const std::string& hostName) {
  Factory factory;
  {
    std::lock_guard lock(factoryMutex());
    // Copied so that the factory runs outside the lock; one that calls setFactory would otherwise
    // deadlock on the non-recursive mutex.
    factory = factorySlot();
  }
  if (factory) return factory(hostName);
  return std::make_shared<KWLReachability>(hostName);
}

void KWLReachability::setFactory(Factory factory) {
  std::lock_guard lock(factoryMutex());
  factorySlot() = std::move(factory);
}

KWLReachability::NetworkStatus KWLReachability::interfaceStatus() {
  const auto addresses = net::interfaceAddresses();
  if (!addresses.ok()) return NotReachable;
  NetworkStatus status = NotReachable;
  for (const auto& a : *addresses) {
    if (a.isLoopback) continue;
    // A non-modem interface settles the answer, while a modem is held back until the list ends:
    // wwan0 followed by eth0 gives Wi-Fi.
    if (!isModemInterface(a.interfaceName)) return ReachableViaWiFi;
    status = ReachableViaWWAN;
  }
  return status;
}

KWLReachability::KWLReachability(std::string hostName) : hostName_(std::move(hostName)) {}

KWLReachability::~KWLReachability() {
  running_ = false;
  // The last owner may be a look on the global queue: the timer belongs to the main queue.
  if (timer_) foundation::mainQueue().async([timer = timer_] { timer->invalidate(); });
}

void KWLReachability::startNotifier() {
  if (running_.exchange(true)) return;
  lastReported_ = -1;
  startWatching();
}

void KWLReachability::stopNotifier() {
  if (!running_.exchange(false)) return;
  stopWatching();
}

void KWLReachability::startWatching() {
  // Weak, so that neither the timer nor a queued look keeps the monitor alive.
  std::weak_ptr<KWLReachability> weak = weak_from_this();
  auto lookSoon = [weak] {
    foundation::globalQueue().async([weak] {
      if (auto self = weak.lock()) self->look();
    });
  };
  lookSoon();
  timer_ = foundation::Timer::scheduledSeconds(kLookIntervalSeconds, true, [lookSoon](foundation::Timer&) { lookSoon(); });
}

void KWLReachability::stopWatching() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void KWLReachability::look() { report(interfaceStatus()); }

void KWLReachability::report(NetworkStatus status) {
  if (!running_) return;
  status_ = status;
  if (lastReported_.exchange(status) == status) return;
  const Block& block = status == NotReachable ? unreachableBlock_ : reachableBlock_;
  if (block) block(*this);
}
