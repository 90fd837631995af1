#pragma once
// Steers a target video bit rate by the upload the push connection achieves: four times a
// second it reads the send state of this machine's TCP connection to the push host,
// smooths the upload bandwidth and the free send window, lowers the target to 70 % of the
// bandwidth when the window runs short, raises it in 100 kb/s steps towards the maximum
// when there is room, and posts "RT_New_Bitrate_Notification" on the main queue every
// 10th tick with a connection. The rules are a pure function (step) over the measuring
// state, so they can be checked row by row.
//
// Threads: start, stop and setMaximumBitrate from any one thread at a time; ticks run on
// the serial queue "tcpmonitor.queue" (tick() may be called directly by tests);
// state() from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/net/TcpSendState.h"
#include "streaming/filters/RecorderDelegate.h"

namespace foundation {
class SerialQueue;
}  // namespace foundation

inline constexpr const char* RT_New_Bitrate_Notification = "RT_New_Bitrate_Notification";
inline constexpr const char* RT_Notification_Bitrate_key = "RT_Notification_Bitrate_key";
inline constexpr const char* RT_Notification_Bandwidth_key = "RT_Notification_Bandwidth_key";

class RTAdaptiveBitrateManager : public RecorderDelegate {
 public:
  static constexpr int kTickMs = 250;
  static constexpr std::int64_t kDecreaseEvery = 10;  // ticks between decrease decisions
  static constexpr std::int64_t kIncreaseEvery = 50;  // ticks between increase decisions

  struct State {
    std::string hostAddress;  // first IPv4 address of the push host
    std::uint64_t maximumBitrate = 0;
    std::uint32_t targetBitrate = 0;
    std::uint64_t nowMs = 0;
    std::uint64_t lastTimeMs = 0;
    std::uint64_t lastSent = 0;
    std::uint64_t currentSent = 0;
    std::uint64_t bandwidthKbps = 0;  // smoothed upload, kilobits per second
    std::int64_t freeWindow = 0;      // smoothed free send window, bytes (negative: overfull)
    std::int64_t decreaseCountdown = kDecreaseEvery;
    std::int64_t increaseCountdown = kIncreaseEvery;
    std::int64_t tickCount = 0;  // ticks with a connection found
  };

  // Reads the send state of the connection to an IPv4 address (text); the kernel's by default.
  using ConnectionReader =
      std::function<foundation::Result<std::optional<net::TcpSendState>>(const std::string& address)>;

  explicit RTAdaptiveBitrateManager(ConnectionReader reader = {});
  ~RTAdaptiveBitrateManager() override;
  RTAdaptiveBitrateManager(const RTAdaptiveBitrateManager&) = delete;
  RTAdaptiveBitrateManager& operator=(const RTAdaptiveBitrateManager&) = delete;

  // startWithAverageBPS:host:port:path:maximumBitrate:. A maximum of 0 means max_Bitrate;
  // the port and path are not used. An unresolvable host ends the start quietly. A second
  // start replaces the timer.
  void startWithAverageBPS(std::uint32_t averageBitrate, const std::string& host, std::int32_t port,
                           const std::string& path, std::uint32_t maximumBitrate);
  void setMaximumBitrate(std::int64_t maximumBitrate);
  std::uint64_t max_Bitrate() const;
  // Cancels the timer, if there is one (a tick under way ends first).
  void stop();

  // One tick: read the connection, apply the rules, post when due.
  void tick();
  State state() const;

  // The rules of one tick with a connection found, at `nowMs`; true when the notification
  // is due (every 10th such tick).
  static bool step(State& state, const net::TcpSendState& connection, std::uint64_t nowMs);

 private:
  ConnectionReader reader_;
  mutable std::mutex mutex_;
  std::uint64_t maxBitrate_ = 0;
  State state_;
  std::shared_ptr<foundation::SerialQueue> queue_;
};
