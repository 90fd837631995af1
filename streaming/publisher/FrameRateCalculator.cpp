/*
 * Smooths a frame rate from a queue of recent times, which must arrive rising because trimming
 * stops at the front.
 */
#include "streaming/publisher/FrameRateCalculator.h"

void FrameRateCalculator::calculateFramerateAtTimestamp(std::int64_t timestampMs) {
  times_.push_back(timestampMs);
  while (!times_.empty() && times_.front() < timestampMs - 1000) times_.pop_front();
  frameRate_ = (frameRate_ + static_cast<double>(times_.size())) / 2.0;
}

void FrameRateCalculator::reset() {
  times_.clear();
  frameRate_ = 0;
}
