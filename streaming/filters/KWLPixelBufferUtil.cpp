/*
 * Copies pixels between BGRA buffers one 32-bit word at a time. The image entries choose an angle
 * and leave the work to `turned`, which fills a new buffer row by row. The exception is a front
 * camera picture in an upright orientation, which is placed on a canvas here without turning.
 * `pixelBufferWithBytes` wraps memory instead of copying it.
 */
#include "streaming/filters/KWLPixelBufferUtil.h"

#include <algorithm>
#include <cstring>

#include "platform/media/PixelBuffer.h"

namespace {

// Rows are found by the stride in bytes, since a row may be longer than width * 4.
inline const std::uint32_t* row(const media::PixelBuffer& p, int y) {
  return reinterpret_cast<const std::uint32_t*>(p.baseAddress() + static_cast<std::size_t>(y) * p.bytesPerRow());
}
inline std::uint32_t* row(media::PixelBuffer& p, int y) {
  return reinterpret_cast<std::uint32_t*>(p.baseAddress() + static_cast<std::size_t>(y) * p.bytesPerRow());
}

}  // namespace

std::shared_ptr<media::PixelBuffer> KWLPixelBufferUtil::turned(const media::PixelBuffer& in, int angle) {
  const int w = in.width(), h = in.height();
  if (w <= 0 || h <= 0) return nullptr;
  const bool quarter = angle == 90 || angle == -90;
  auto out = std::make_shared<media::PixelBuffer>(quarter ? h : w, quarter ? w : h);
  for (int y = 0; y < out->height(); ++y) {
    std::uint32_t* dst = row(*out, y);
    switch (angle) {
      case 90:  // counter-clockwise: the output's top row is the input's right column
        // For a 3 x 2 input the output is 2 x 3, and its first pixel is column 2 of input row 0.
        for (int x = 0; x < out->width(); ++x) dst[x] = row(in, x)[w - 1 - y];
        break;
      case -90:  // clockwise: the output's top row is the input's left column, bottom up
        // With the same 3 x 2 input, the first output pixel is column 0 of input row 1.
        for (int x = 0; x < out->width(); ++x) dst[x] = row(in, h - 1 - x)[y];
        break;
      case 180: {
        const std::uint32_t* src = row(in, h - 1 - y);
        for (int x = 0; x < w; ++x) dst[x] = src[w - 1 - x];
        break;
      }
      default:
        std::memcpy(dst, row(in, y), static_cast<std::size_t>(w) * 4);
    }
  }
  return out;
}

std::shared_ptr<media::PixelBuffer> KWLPixelBufferUtil::pixelBufferFromCGImage(const KWLImage& image) {
  if (!image) return nullptr;
  return turned(*image, 0);
}

std::shared_ptr<media::PixelBuffer> KWLPixelBufferUtil::rotatePixelBufferFromCGImage(const KWLImage& image, bool isFront) {
  if (!image) return nullptr;
  return turned(*image, isFront ? -90 : 90);
}

std::shared_ptr<media::PixelBuffer> KWLPixelBufferUtil::rotatePixelBufferFromCGImageWithOrienation(
    const KWLImage& image, std::int64_t deviceOrientation, bool isFront) {
  if (!image || image->width() <= 0 || image->height() <= 0) return nullptr;
  if (!isFront) return turned(*image, 90);
  if (deviceOrientation == 3) return turned(*image, -90);
  if (deviceOrientation == 2 || deviceOrientation == 4) return turned(*image, 90);
  // Unturned at the origin of an h x w canvas whose y axis points up: the image's
  // bottom-left corner on the canvas's bottom-left corner, cut to the canvas.
  const int w = image->width(), h = image->height();
  auto out = std::make_shared<media::PixelBuffer>(h, w);
  std::memset(out->baseAddress(), 0, out->dataSize());
  const int copyWidth = std::min(w, out->width());
  for (int y = 0; y < h; ++y) {
    // Aligns the bottom rows. A 640 x 480 image gets a 480 x 640 canvas, so row 0 lands on row 160
    // and 480 columns are kept. A 480 x 640 image gets a 640 x 480 canvas, so its first 160 rows
    // have negative targets and are skipped.
    const int target = out->height() - h + y;
    if (target < 0 || target >= out->height()) continue;
    std::memcpy(row(*out, target), row(*image, y), static_cast<std::size_t>(copyWidth) * 4);
  }
  return out;
}

std::shared_ptr<media::PixelBuffer> KWLPixelBufferUtil::pixelBufferWithBytes(std::uint8_t* bytes, int bytesPerRow) {
  constexpr int kWidth = 480, kHeight = 640;
  if (!bytes || bytesPerRow < kWidth * 4) return nullptr;
  return std::make_shared<media::PixelBuffer>(kWidth, kHeight, bytesPerRow, bytes);
}
