/*
 * Turns the clock's time since its origin into wrapping 32-bit milliseconds.
 */
#include "streaming/KWLCurrentTime.h"

#include <chrono>

#include "platform/foundation/Clock.h"

std::uint32_t KWLCurrentTime::milisecondsFrom(std::int64_t seconds, std::int64_t microseconds) {
  // The sum is made in 64 bits and then cut: 4,294,968 s gives 4,294,968,000, which comes out as
  // 704.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds) * 1000u +
                                    static_cast<std::uint64_t>(microseconds / 1000));
}

std::uint32_t KWLCurrentTime::currentMiliseonds() {
  const auto sinceEpoch = foundation::Clock::current().now().time_since_epoch();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
  return milisecondsFrom(us / 1'000'000, us % 1'000'000);
}
