/*
 * Measures how fast one TCP connection sends and derives a target bit rate from it. A start
 * resolves the host, resets the shared State and puts a repeating timer on a serial queue; each
 * tick reads the connection, runs step on the State and passes every tenth result to the main
 * queue. The mutex guards the State, the stored maximum and the queue pointer, but is not held
 * while the connection is read or a queue is released. step takes no lock and reads no clock, so
 * its caller supplies both.
 */
#include "streaming/publisher/RTAdaptiveBitrateManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/net/HostLookup.h"

namespace {

std::uint64_t hostClockMs() {
  const auto since = foundation::Clock::current().now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

foundation::Result<std::optional<net::TcpSendState>> kernelConnection(const std::string& address) {
  const auto parsed = net::IpAddress::parse(address);
  // An address that does not parse counts as "no connection", not as an error, so the tick ends
  // without printing.
  if (!parsed) return std::optional<net::TcpSendState>();
  return net::tcpSendStateTo(*parsed);
}

}  // namespace

RTAdaptiveBitrateManager::RTAdaptiveBitrateManager(ConnectionReader reader)
    : reader_(reader ? std::move(reader) : ConnectionReader(kernelConnection)) {}

// The timer's callback holds a bare this, so the queue has to end before the members go.
RTAdaptiveBitrateManager::~RTAdaptiveBitrateManager() { stop(); }

void RTAdaptiveBitrateManager::startWithAverageBPS(std::uint32_t averageBitrate, const std::string& host,
                                                   std::int32_t /*port*/, const std::string& /*path*/,
                                                   std::uint32_t maximumBitrate) {
  // Looked up before anything is changed: on failure an earlier start keeps its timer and state.
  auto addresses = net::lookUpHost(host, net::IpFamily::V4);
  if (!addresses || addresses->empty()) return;
  std::printf("Official name is: %s\n", host.c_str());
  std::printf("    IP addresses: ");
  for (const auto& a : *addresses) std::printf("%s ", a.text().c_str());
  std::printf("\n");
  std::string address = addresses->front().text().substr(0, 31);

  {
    std::lock_guard lock(mutex_);
    // A non-zero maximum also replaces the stored one, so a later start with 0 reuses it.
    const std::uint64_t maximum = maximumBitrate == 0 ? maxBitrate_ : maximumBitrate;
    maxBitrate_ = maximum;
    state_ = State{};
    state_.hostAddress = std::move(address);
    state_.maximumBitrate = maximum;
    state_.targetBitrate = averageBitrate;
  }
  // The timer lives on the queue's own loop: it fires at once, then every 250 ms, and
  // ends with the queue.
  auto queue = std::make_shared<foundation::SerialQueue>("tcpmonitor.queue");
  queue->async([this, loop = &queue->runLoop()] {
    foundation::Timer::scheduled(std::chrono::milliseconds(kTickMs), true, [this](foundation::Timer&) { tick(); },
                                 foundation::RunLoopMode::Common, loop);
    // Gives the first reading at once instead of one interval later.
    tick();
  });
  std::shared_ptr<foundation::SerialQueue> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::move(queue_);
    queue_ = std::move(queue);
  }
  // Released outside the lock: this waits for a running tick, and that tick needs the mutex to
  // finish.
  previous.reset();  // a second start replaces the first one's timer
}

void RTAdaptiveBitrateManager::setMaximumBitrate(std::int64_t maximumBitrate) {
  std::lock_guard lock(mutex_);
  // Negative values become 0. A running session keeps its own maximum; the new value counts at the
  // next start that passes 0.
  maxBitrate_ = static_cast<std::uint64_t>(std::max<std::int64_t>(maximumBitrate, 0));
}

std::uint64_t RTAdaptiveBitrateManager::max_Bitrate() const {
  std::lock_guard lock(mutex_);
  return maxBitrate_;
}

void RTAdaptiveBitrateManager::stop() {
  std::shared_ptr<foundation::SerialQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = std::move(queue_);
  }
  queue.reset();  // a tick under way ends first; the timer goes with the queue's loop
}

RTAdaptiveBitrateManager::State RTAdaptiveBitrateManager::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void RTAdaptiveBitrateManager::tick() {
  std::string address;
  {
    std::lock_guard lock(mutex_);
    address = state_.hostAddress;
  }
  const auto connection = reader_(address);
  if (!connection) {
    std::printf("ERROR: sysctlbyname\n");
    return;
  }
  const std::uint64_t now = hostClockMs();
  // Without a connection the countdowns and the tick count stand still.
  if (!*connection) return;
  bool post = false;
  std::uint32_t target = 0;
  std::uint64_t bandwidth = 0;
  {
    std::lock_guard lock(mutex_);
    post = step(state_, **connection, now);
    target = state_.targetBitrate;
    bandwidth = state_.bandwidthKbps;
  }
  if (!post) return;
  // Captures plain copies and not this, so the post still works after the manager is gone. The
  // target is in bits per second, the bandwidth in kilobits.
  foundation::mainQueue().async([target, bandwidth] {
    foundation::Value info = foundation::Value::object();
    info[RT_Notification_Bitrate_key] = target;
    info[RT_Notification_Bandwidth_key] = bandwidth;
    foundation::NotificationCenter::defaultCenter().post(RT_New_Bitrate_Notification, nullptr, std::move(info));
  });
}

bool RTAdaptiveBitrateManager::step(State& s, const net::TcpSendState& connection, std::uint64_t nowMs) {
  s.nowMs = nowMs;
  if (s.lastTimeMs == 0) s.lastTimeMs = nowMs;
  s.currentSent = connection.sndNxt;
  // The first reading only sets the baseline: 0 bytes over 1 ms, hence a sample of 0.
  if (s.lastSent == 0) {
    s.lastSent = s.currentSent;
    s.lastTimeMs = nowMs - 1;
  }
  // Upload in kilobits per second: bytes per millisecond x 8.
  const std::uint64_t elapsedMs = nowMs > s.lastTimeMs ? nowMs - s.lastTimeMs : 1;
  const std::uint64_t sentBytes = s.currentSent > s.lastSent ? s.currentSent - s.lastSent : s.lastSent - s.currentSent;
  // Whole-number division comes first: 25,100 bytes in 250 ms give 100, then 800 kb/s.
  const std::uint64_t sample = sentBytes / elapsedMs * 8;
  // A new sample weighs 8 %, and the fraction is dropped: from 0, two samples of 800 give 64, then
  // 122.
  s.bandwidthKbps = static_cast<std::uint64_t>(static_cast<double>(sample) * 0.08 + static_cast<double>(s.bandwidthKbps) * 0.92);

  // Signed, since more may be in flight than the window now allows. With 1,000 unacknowledged, a
  // window of 5,000 and 4,000 next, 2,000 bytes are free.
  const std::int64_t free = static_cast<std::int64_t>(connection.sndUna + connection.sndWnd) -
                            static_cast<std::int64_t>(s.currentSent);
  s.freeWindow = static_cast<std::int64_t>(static_cast<double>(free) * 0.15 + static_cast<double>(s.freeWindow) * 0.85);
  const auto threshold = static_cast<std::int64_t>(static_cast<double>(connection.sndWnd) * 0.1);

  // The old value is tested, so a countdown from 10 is due on the 10th tick, about 2.5 s. If the
  // window is fine then, it keeps falling and a later shortage acts at once.
  const std::int64_t decreaseWas = s.decreaseCountdown--;
  const std::int64_t increaseWas = s.increaseCountdown--;
  const double bandwidthBps = static_cast<double>(s.bandwidthKbps) * 1000.0;
  auto reset = [&] {
    s.decreaseCountdown = kDecreaseEvery;
    s.increaseCountdown = kIncreaseEvery;
  };
  if (decreaseWas <= 1 && s.freeWindow < threshold) {
    // A target at or below a tenth of the maximum is left alone: with 2,000,000 that is 200,000.
    // Above it, a bandwidth of 2,000 kb/s gives 1,400,000.
    if (static_cast<double>(s.targetBitrate) > static_cast<double>(s.maximumBitrate) * 0.1) {
      s.targetBitrate = static_cast<std::uint32_t>(bandwidthBps * 0.7);
    }
    // Both countdowns restart even if the target stayed, so an increase decision needs 50 ticks in
    // a row without a shortage being handled.
    reset();
  } else if (increaseWas <= 1) {
    // The slow check can also lower the target: at 1,000,000 with 600 kb/s measured it drops to
    // about 420,000.
    if (bandwidthBps < static_cast<double>(s.targetBitrate) * 0.7) {
      s.targetBitrate = static_cast<std::uint32_t>(bandwidthBps * 0.7);
    } else if (s.freeWindow > threshold + 12000 && s.targetBitrate < s.maximumBitrate) {
      // Added in 64 bits so the sum cannot wrap, then capped: 1,950,000 under a maximum of
      // 2,000,000 becomes 2,000,000.
      s.targetBitrate =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(s.maximumBitrate, std::uint64_t{s.targetBitrate} + 100000));
    }
    reset();
  }
  ++s.tickCount;
  s.lastSent = s.currentSent;
  s.lastTimeMs = nowMs;
  return s.tickCount % 10 == 0;
}
