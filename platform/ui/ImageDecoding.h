#pragma once
// Internal to platform/ui: turns encoded image bytes into straight RGBA8 frames. Uses the
// net image decoder when kwl_net is built, else Cairo's PNG reader (PNG only). Any thread.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"

namespace ui::detail {

struct DecodedFrames {
  int width = 0;
  int height = 0;
  std::vector<std::vector<std::uint8_t>> rgba;  // one per frame
  std::vector<double> delaySeconds;
};

foundation::Result<DecodedFrames> decodeImageBytes(std::string_view bytes);
bool imageDecoderHandlesAllFormats();

}  // namespace ui::detail
