#pragma once
// What the H.264 encoder hands to the recorder. Called on the encoder's output thread;
// the bytes are the encoder's own buffers, valid only until its next output.
#include <cstdint>

class H264HwEncoderImplDelegate {
 public:
  virtual ~H264HwEncoderImplDelegate() = default;
  virtual void gotSpsPps(const std::uint8_t* sps, std::int32_t spsLength, const std::uint8_t* pps,
                         std::int32_t ppsLength, std::int32_t videoOrientation) = 0;
  virtual void gotEncodedData(const std::uint8_t* data, std::int32_t size, bool isKeyFrame, std::uint32_t pts,
                              std::int32_t videoOrientation) = 0;
};
