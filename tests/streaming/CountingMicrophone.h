#pragma once
// A synthetic tone as the microphone, counting the blocks read from it.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/media/SyntheticMicrophone.h"

namespace kwltest {

class CountingMicrophone : public media::Microphone {
 public:
  explicit CountingMicrophone(media::MicrophonePacing pacing) : tone_{44100, 440.0, pacing} {}
  int sampleRate() const override { return 44100; }
  bool read(std::int16_t* out, std::size_t count) override {
    if (!tone_.read(out, count)) return false;
    ++blocks;
    return true;
  }
  std::atomic<int> blocks{0};

 private:
  media::SyntheticMicrophone tone_;
};

}  // namespace kwltest
