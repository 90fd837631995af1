#pragma once
// The places viewers hold on a relay (the origin's or an edge's): in all, per client address
// (IPv4, or the /64 network of IPv6) and per address of one broadcast. take() gives a token
// the viewer keeps for its life; dropping it gives the place back, also after the relay's
// own state is gone. Thread-safe.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/live/LiveLogger.h"

namespace live {

struct ViewerCaps {
  // 0: half and a quarter of the process's open-file limit, so that descriptors stay for
  // the API.
  std::size_t all = 0;
  std::size_t perAddress = 0;
  // A handful, as a household watching together or a player reconnecting needs.
  std::size_t perAddressOfBroadcast = 8;
};

class ViewerPlaces : public std::enable_shared_from_this<ViewerPlaces> {
 public:
  ViewerPlaces(ViewerCaps caps, LiveLogger log);

  // A place for the viewer on `fd` watching `broadcastId`; null when a cap is reached (the
  // refusals are logged at most every 5 s, counted).
  std::shared_ptr<void> take(int fd, const std::string& broadcastId);
  // Answers 503 on a viewer's socket that got no place, and closes it.
  static void answerBusy(int fd);

 private:
  const ViewerCaps caps_;
  const LiveLogger log_;
  std::mutex mutex_;
  std::size_t all_ = 0;
  std::map<std::string, std::size_t> byAddress_;
  std::map<std::string, std::size_t> byAddressOfBroadcast_;  // address, a newline, the broadcast
  std::uint64_t refusedSinceLog_ = 0;
  std::chrono::steady_clock::time_point lastRefusedLog_{};
};

// Whose share a viewer counts against: its IPv4 address (also when mapped into IPv6), or
// the /64 network of its IPv6 address; empty when the socket has no peer.
std::string viewerAddress(int fd);

}  // namespace live
