#pragma once
// Where recording audio queues read their sound: mono signed 16-bit PCM. The process
// has one current microphone (the synthetic tone by default); tests and benchmarks
// install another. Any thread.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace media {

class Microphone {
 public:
  virtual ~Microphone() = default;
  virtual int sampleRate() const = 0;
  // Fills `out` with the next `count` samples, waiting for them as a real device would.
  // False when the microphone has nothing more to give.
  virtual bool read(std::int16_t* out, std::size_t count) = 0;

  static std::shared_ptr<Microphone> current();
  // nullptr restores the default synthetic microphone.
  static void setCurrent(std::shared_ptr<Microphone> microphone);
};

}  // namespace media
