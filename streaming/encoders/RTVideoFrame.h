#pragma once
// One output record of the file-based H.264 encoder (RTH264Encoder.h): a parameter frame
// (00 00 00 01 SPS 00 00 00 01 PPS, always a key frame) or a picture frame (the NAL units
// of one access unit, SEI left out, each behind its 4-byte big-endian length), with its
// presentation time. A plain value; any thread.
#include <cstdint>
#include <vector>

// A media time as value / timescale seconds; a zero timescale or a clear valid flag means
// the time is not known.
struct RTMediaTime {
  static constexpr std::uint32_t kValid = 1;
  std::int64_t value = 0;
  std::int32_t timescale = 0;
  std::uint32_t flags = 0;
  std::int64_t epoch = 0;

  bool isValid() const { return (flags & kValid) && timescale > 0; }
  static RTMediaTime make(std::int64_t value, std::int32_t timescale) { return {value, timescale, kValid, 0}; }
  static RTMediaTime invalid() { return {}; }
  bool operator==(const RTMediaTime&) const = default;
};

struct RTVideoFrame {
  std::vector<std::uint8_t> data;
  RTMediaTime pts;
  bool isKeyFrame = false;
};
