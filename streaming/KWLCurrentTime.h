#pragma once
// The engine's media clock: milliseconds cut to an unsigned 32-bit number. Every media
// time stamp of the engine is such a reading and only differences are used, so the wrap
// does not matter and the readings come from the monotonic clock: a step of the calendar
// clock (a time sync, the user setting the date) cannot squeeze or stretch the stream's
// time. Any thread.
#include <cstdint>

class KWLCurrentTime {
 public:
  // Monotonic seconds x 1000 + microseconds / 1000, taken in 32 bits (wraps).
  // Reads foundation::Clock::current().now(), so a manual clock in tests moves it.
  static std::uint32_t currentMiliseonds();
  // The same reading for a given time (seconds and microseconds since the clock's origin).
  static std::uint32_t milisecondsFrom(std::int64_t seconds, std::int64_t microseconds);
};
