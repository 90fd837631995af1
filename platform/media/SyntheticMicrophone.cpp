/*
 * Generates a sine tone and keeps the process-wide current microphone. In read, delivered_ sets
 * both the pacing and the tone's phase.
 */
#include "platform/media/SyntheticMicrophone.h"

#include <cmath>
#include <mutex>
#include <thread>

namespace media {

namespace {
std::mutex gMicMutex;
std::shared_ptr<Microphone> gCurrent;
}  // namespace

std::shared_ptr<Microphone> Microphone::current() {
  std::lock_guard lock(gMicMutex);
  // Also applies after setCurrent(null): the next caller gets a new default microphone.
  if (!gCurrent) gCurrent = std::make_shared<SyntheticMicrophone>();
  return gCurrent;
}

void Microphone::setCurrent(std::shared_ptr<Microphone> microphone) {
  std::lock_guard lock(gMicMutex);
  gCurrent = std::move(microphone);
}

SyntheticMicrophone::SyntheticMicrophone(int sampleRate, double frequencyHz, MicrophonePacing pacing)
    : sampleRate_(sampleRate > 0 ? sampleRate : 44100), frequencyHz_(frequencyHz), pacing_(pacing) {}

bool SyntheticMicrophone::read(std::int16_t* out, std::size_t count) {
  if (pacing_ == MicrophonePacing::RealTime) {
    if (!started_) {
      started_ = true;
      start_ = std::chrono::steady_clock::now();
    }
    // A block is due when its last sample would have been recorded: the first 441 samples at 44100
    // Hz come 10 ms after the start.
    const auto due = start_ + std::chrono::microseconds((delivered_ + static_cast<std::int64_t>(count)) *
                                                        1'000'000 / sampleRate_);
    std::this_thread::sleep_until(due);
  }
  const double step = 2.0 * M_PI * frequencyHz_ / sampleRate_;
  for (std::size_t i = 0; i < count; ++i) {
    // Continues from the samples already delivered, so consecutive blocks join without a jump.
    const double phase = std::fmod(static_cast<double>(delivered_ + static_cast<std::int64_t>(i)) * step, 2.0 * M_PI);
    out[i] = static_cast<std::int16_t>(std::lround(std::sin(phase) * 8000.0));
  }
  delivered_ += static_cast<std::int64_t>(count);
  return true;
}

}  // namespace media
