/*
 * Fills an x264 parameter record and allocates a picture to match. Both records stay on the heap
 * between initialisations, while the picture's planes are released by shutdown, which initEncoder
 * runs first so that a repeated call doesn't leak them. One flag records whether the planes exist.
 */
#include "streaming/encoders/KWLX264Encoder.h"

#include <cstdint>
extern "C" {
#include <x264.h>
}

#include "platform/foundation/Log.h"

namespace {
constexpr const char* kLog = "KWLX264Encoder";
}

KWLX264Encoder::KWLX264Encoder() = default;

KWLX264Encoder::~KWLX264Encoder() {
  shutdown();
  delete pX264Param_;
  delete pX264Pic_;
}

bool KWLX264Encoder::initEncoder(std::int32_t width, std::int32_t height, std::int32_t bitrate,
                                 std::int32_t keyFrameInterval) {
  shutdown();
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension) {
    foundation::logWarning(kLog, "picture size refused");
    return false;
  }
  if (!pX264Param_) pX264Param_ = new x264_param_t();
  if (!pX264Pic_) pX264Pic_ = new x264_picture_t();
  if (x264_param_default_preset(pX264Param_, "veryfast", "zerolatency") < 0) return false;
  // These settings must follow the preset call, which rewrites the whole record with defaults.
  pX264Param_->i_threads = 1;
  pX264Param_->i_width = width;
  pX264Param_->i_height = height;
  pX264Param_->i_keyint_max = keyFrameInterval;
  pX264Param_->rc.i_bitrate = bitrate;
  pX264Param_->b_annexb = 1;
  // Applied last, so that the profile's limits override what the preset chose, such as CABAC.
  if (x264_param_apply_profile(pX264Param_, "baseline") < 0) {
    foundation::logWarning(kLog, "x264 refused the baseline profile");
    return false;
  }
  if (x264_picture_alloc(pX264Pic_, X264_CSP_BGRA, width, height) < 0) {
    foundation::logWarning(kLog, "cannot allocate the picture");
    return false;
  }
  pictureAllocated_ = true;
  return true;
}

void KWLX264Encoder::encodeSampleBuffer(const media::SampleBuffer&) {}

void KWLX264Encoder::shutdown() {
  // The flag lets shutdown run repeatedly, or before any initialisation, without cleaning planes
  // that aren't there.
  if (pictureAllocated_) x264_picture_clean(pX264Pic_);
  pictureAllocated_ = false;
}
