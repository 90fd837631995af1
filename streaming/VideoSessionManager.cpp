/*
 * Turns a frame-size code into one fixed row of settings. The other two methods look up that same
 * row, so the capture preset and the encoder's size and profile for a code can't disagree.
 */
#include "streaming/VideoSessionManager.h"

#include "platform/media/CaptureSession.h"

namespace {
using media::CaptureSessionPreset;

// Multiplies before dividing, as 16 / 9 alone is 1 in integers: 720 gives 1280, and 368 gives 654
// (5888 / 9 cut down).
std::int64_t heightFor(std::int64_t width) { return width * 16 / 9; }
}  // namespace

std::optional<VideoSessionManager::FrameSize> VideoSessionManager::frameSizeForCode(std::int32_t code) {
  FrameSize f;
  switch (code) {
    // Values follow the field order of FrameSize: preset, encoder width and height, profile, GPU
    // size, announced size. The height stays 0 here and is filled in after the switch.
    case 0: f = {CaptureSessionPreset::Low, 144, 0, "Baseline 3.0", 640, 480, 640, 368}; break;
    case 1: f = {CaptureSessionPreset::Preset352x288, 240, 0, "Baseline 3.0", 640, 480, 640, 368}; break;
    case 2: f = {CaptureSessionPreset::Preset640x480, 368, 0, "Baseline 3.0", 640, 480, 640, 368}; break;
    case 3: f = {CaptureSessionPreset::Preset640x480, 480, 0, "Baseline 3.0", 640, 480, 640, 368}; break;
    case 4: f = {CaptureSessionPreset::Preset1280x720, 720, 0, "Baseline 3.1", 1280, 720, 1280, 720}; break;
    case 5: f = {CaptureSessionPreset::Preset1920x1080, 1080, 0, "Baseline 4.1", 640, 480, 640, 368}; break;
    default: return std::nullopt;
  }
  f.encoderHeight = heightFor(f.encoderWidth);
  return f;
}

bool VideoSessionManager::setPreset(std::int32_t code, media::CaptureSession& session) {
  const auto f = frameSizeForCode(code);
  session.setSessionPreset(f && code >= 0 ? f->preset : CaptureSessionPreset::Low);
  return f.has_value();
}

std::optional<std::string> VideoSessionManager::videoProfileForWidth(std::int64_t& width, std::int64_t& height,
                                                                     std::int32_t code) {
  const auto f = frameSizeForCode(code);
  if (!f) {
    height = heightFor(width);
    return std::nullopt;
  }
  width = f->encoderWidth;
  height = f->encoderHeight;
  return std::string(f->profile);
}
