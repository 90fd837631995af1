#pragma once
// A software H.264 encoder with the hardware encoder's three operations that prepares an
// x264 configuration (preset "veryfast", tuning "zerolatency", profile "baseline", one
// thread, Annex-B output) and a BGRA picture, and stops there: it never opens an encoder
// and encodes nothing. Nothing in the program creates one.
//
// Threads: one at a time.
#include <cstdint>

struct x264_param_t;
struct x264_picture_t;
struct x264_t;
namespace media {
struct SampleBuffer;
}

class KWLX264Encoder {
 public:
  // Largest width or height accepted for the picture.
  static constexpr std::int32_t kMaxDimension = 16384;

  KWLX264Encoder();
  ~KWLX264Encoder();
  KWLX264Encoder(const KWLX264Encoder&) = delete;
  KWLX264Encoder& operator=(const KWLX264Encoder&) = delete;

  // Fills the parameter record (the bit rate is handed to x264's kilobit field as it is)
  // and allocates a width x height BGRA picture. False, with nothing allocated, for a
  // size outside 1..kMaxDimension or a configuration x264 refuses.
  bool initEncoder(std::int32_t width, std::int32_t height, std::int32_t bitrate, std::int32_t keyFrameInterval);
  // Does nothing.
  void encodeSampleBuffer(const media::SampleBuffer& sample);
  // Releases the picture's planes.
  void shutdown();

  const x264_param_t* param() const { return pX264Param_; }
  const x264_picture_t* picture() const { return pictureAllocated_ ? pX264Pic_ : nullptr; }
  x264_t* handle() const { return pX264Handle_; }

 private:
  x264_param_t* pX264Param_ = nullptr;
  x264_picture_t* pX264Pic_ = nullptr;
  bool pictureAllocated_ = false;
  x264_t* pX264Handle_ = nullptr;  // never opened
};
