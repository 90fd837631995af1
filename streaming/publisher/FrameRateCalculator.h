#pragma once
// A moving frame rate: the times of the frames seen in the last second, and a rate that
// moves halfway towards their count at every frame. One thread at a time.
#include <cstdint>
#include <deque>

class FrameRateCalculator {
 public:
  // Appends the frame's time, forgets every time more than 1 s older, and sets the rate to
  // the average of its previous value and the number of times kept.
  void calculateFramerateAtTimestamp(std::int64_t timestampMs);
  // Forgets every time; the rate becomes 0.
  void reset();
  double frameRate() const { return frameRate_; }

 private:
  std::deque<std::int64_t> times_;
  double frameRate_ = 0;
};
