#pragma once
// One captured sample: a BGRA picture or a block of 16-bit PCM, with its presentation
// time, and its duration and decode time when known (kInvalidTimeUs when not). A sample
// buffer handed on belongs to the receiver. Any thread.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace media {

class PixelBuffer;

struct SampleBuffer {
  enum class Kind { Unknown = 0, Video, Audio };

  // A time that is not known (the platform's invalid time).
  static constexpr std::int64_t kInvalidTimeUs = std::numeric_limits<std::int64_t>::min();
  static bool isValidTime(std::int64_t timeUs) { return timeUs != kInvalidTimeUs; }

  Kind kind = Kind::Unknown;
  std::int64_t presentationTimeUs = 0;
  std::int64_t durationUs = kInvalidTimeUs;
  std::int64_t decodeTimeUs = kInvalidTimeUs;
  bool dataReady = true;
  // Video.
  std::shared_ptr<PixelBuffer> pixelBuffer;
  // Audio: interleaved signed 16-bit samples.
  std::vector<std::int16_t> pcm;
  int sampleRate = 0;
  int channels = 0;

  static std::shared_ptr<SampleBuffer> video(std::shared_ptr<PixelBuffer> picture, std::int64_t ptsUs);
  static std::shared_ptr<SampleBuffer> audio(std::vector<std::int16_t> samples, int sampleRate, int channels,
                                             std::int64_t ptsUs);
};

}  // namespace media
