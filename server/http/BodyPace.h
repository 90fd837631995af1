#pragma once
// The pace a request body must keep on the HTTP front: once `grace` has passed since the
// body began, what has come of it must have come at a mean of at least
// `minBytesPerSecond`. Bytes sent early count for later, so a body of n bytes has at most
// grace + n / minBytesPerSecond in all. A value; any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kwlserver {

struct BodyPace {
  std::size_t minBytesPerSecond = 0;  // 0: no rule
  std::chrono::milliseconds grace{0};

  // The moment by which more than `received` bytes of a body begun at `start` must have
  // come; the clock's end of time when there is no rule.
  std::chrono::steady_clock::time_point due(std::chrono::steady_clock::time_point start, std::uint64_t received) const {
    if (minBytesPerSecond == 0) return std::chrono::steady_clock::time_point::max();
    return start + grace + std::chrono::milliseconds(received * 1000 / minBytesPerSecond);
  }
};

}  // namespace kwlserver
