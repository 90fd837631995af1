#pragma once
// The engine's media clock: wall-clock milliseconds cut to an unsigned 32-bit number.
// Every media time stamp of the engine is such a reading; only differences are used, so
// the wrap does not matter. Any thread.
#include <cstdint>

class KWLCurrentTime {
 public:
  // Seconds since 1970 x 1000 + microseconds / 1000, taken in 32 bits (wraps).
  // Reads foundation::Clock::current(), so a manual clock in tests moves it.
  static std::uint32_t currentMiliseonds();
  // The same reading for a given time since 1970.
  static std::uint32_t milisecondsFrom(std::int64_t seconds, std::int64_t microseconds);
};
