#include "platform/media/PixelBuffer.h"

#include <algorithm>

namespace media {

PixelBuffer::PixelBuffer(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      bytesPerRow_((std::max(width, 0) * 4 + 63) / 64 * 64),
      data_(static_cast<std::size_t>(bytesPerRow_) * static_cast<std::size_t>(height_)) {}

}  // namespace media
