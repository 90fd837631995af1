#pragma once
// The receiving side of the file-based H.264 encoder. Calls arrive from the encoder's
// reading queue, a movie writer's finishing thread or the producer's thread: any thread,
// one at a time.
#include <cstdint>
#include <vector>

#include "streaming/encoders/RTVideoFrame.h"

class RTH264Encoder;

class RTEncoderDelegate {
 public:
  virtual ~RTEncoderDelegate() = default;
  // encoder:encodedFrame:
  virtual void encoder(RTH264Encoder& encoder, const RTVideoFrame& frame) = 0;
  // getExtradata: a copy of the decoder configuration record ("avcC").
  virtual void getExtradata(const std::vector<std::uint8_t>& avcC) = 0;
};
