#pragma once
// What the GoPro source hands to the recorder: the camera's parameter sets and coded
// slices (from the reading queue), decoded BGRA pictures for the preview (from the
// decoding queue) and the camera's loss (-1, on the main thread).
#include <cstdint>
#include <vector>

class KWLGoProControllerDelegate {
 public:
  virtual ~KWLGoProControllerDelegate() = default;
  // SPS and PPS without start codes; the orientation is always 0.
  virtual void gotGoProSpsPps(const std::vector<std::uint8_t>& sps, const std::vector<std::uint8_t>& pps,
                              std::int32_t videoOrientation) = 0;
  // One slice behind 00 00 00 01; key for an IDR slice; media-clock milliseconds.
  virtual void gotGoProEncodedData(const std::vector<std::uint8_t>& data, bool isKeyFrame, std::uint32_t pts,
                                   std::int32_t width, std::int32_t height) = 0;
  // One picture, rows of 4 x width bytes packed; the bytes are the receiver's.
  virtual void gotGoProDecodedData(std::vector<std::uint8_t> bgra, std::int32_t size, std::int32_t width,
                                   std::int32_t height) = 0;
  virtual void gotGoProState(std::int32_t state) = 0;
};
