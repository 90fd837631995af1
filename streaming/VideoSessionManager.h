#pragma once
// The frame-size codes 0-5 of a broadcast: which capture preset each asks for, the size
// of the portrait encoder (width from the table, height the width times 16/9 cut to an
// integer), the H.264 profile-level name, the GPU chain's size and the size announced to
// the publisher. Any thread.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/media/CaptureDevice.h"

namespace media {
class CaptureSession;
}

class VideoSessionManager {
 public:
  struct FrameSize {
    media::CaptureSessionPreset preset = media::CaptureSessionPreset::Unknown;
    std::int64_t encoderWidth = 0;
    std::int64_t encoderHeight = 0;
    const char* profile = "";
    int gpuWidth = 0;
    int gpuHeight = 0;
    int announcedWidth = 0;
    int announcedHeight = 0;
  };

  // The table's row for a code; nothing for a code outside 0-5.
  static std::optional<FrameSize> frameSizeForCode(std::int32_t code);
  // The preset of the code (codes 2 and 3 both 640x480); a code above 5 sets the low
  // preset and answers false.
  static bool setPreset(std::int32_t code, media::CaptureSession& session);
  // Writes the table's width and height and returns the profile name; for a code outside
  // 0-5 the width is left as it is, the height is computed from it and nothing is returned.
  static std::optional<std::string> videoProfileForWidth(std::int64_t& width, std::int64_t& height, std::int32_t code);
};
