#include "platform/media/PixelBuffer.h"

#include <algorithm>

namespace media {

PixelBuffer::PixelBuffer(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      bytesPerRow_((std::max(width, 0) * 4 + 63) / 64 * 64),
      data_(static_cast<std::size_t>(bytesPerRow_) * static_cast<std::size_t>(height_)),
      base_(data_.data()) {}

PixelBuffer::PixelBuffer(int width, int height, int bytesPerRow, std::uint8_t* bytes, std::function<void()> release)
    : width_(bytes ? std::max(width, 0) : 0),
      height_(bytes ? std::max(height, 0) : 0),
      bytesPerRow_(std::max(bytesPerRow, width_ * 4)),
      base_(bytes),
      release_(std::move(release)) {}

PixelBuffer::PixelBuffer(const PixelBuffer& other)
    : width_(other.width_),
      height_(other.height_),
      bytesPerRow_(other.bytesPerRow_),
      data_(other.base_, other.base_ + other.dataSize()),
      base_(data_.data()) {}

PixelBuffer::~PixelBuffer() {
  if (release_) release_();
}

}  // namespace media
