#pragma once
// The default microphone: a sine tone. Real-time pacing delivers samples no faster than
// the wall clock; unpaced delivery gives them at once (benchmarks, tests). One reader
// thread at a time.
#include <chrono>
#include <cstdint>

#include "platform/media/Microphone.h"

namespace media {

enum class MicrophonePacing { Unknown = 0, RealTime, Unpaced };

class SyntheticMicrophone final : public Microphone {
 public:
  explicit SyntheticMicrophone(int sampleRate = 44100, double frequencyHz = 440.0,
                               MicrophonePacing pacing = MicrophonePacing::RealTime);
  int sampleRate() const override { return sampleRate_; }
  bool read(std::int16_t* out, std::size_t count) override;
  std::int64_t samplesDelivered() const { return delivered_; }

 private:
  int sampleRate_;
  double frequencyHz_;
  MicrophonePacing pacing_;
  std::int64_t delivered_ = 0;
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace media
