#pragma once
// Builds and turns BGRA pixel buffers from images. An image here is an immutable BGRA
// picture (media::PixelBuffer held as const). Angles: +90 is a quarter turn
// counter-clockwise as the picture is seen, -90 clockwise. Every entry returns a new
// buffer owned by the caller, or null when the input is missing or empty. Any thread.
#include <cstdint>
#include <memory>

namespace media {
class PixelBuffer;
}

using KWLImage = std::shared_ptr<const media::PixelBuffer>;

class KWLPixelBufferUtil {
 public:
  // A copy of the image in a new buffer of its size.
  static std::shared_ptr<media::PixelBuffer> pixelBufferFromCGImage(const KWLImage& image);
  // h x w: front camera turned -90, rear +90, about the centre.
  static std::shared_ptr<media::PixelBuffer> rotatePixelBufferFromCGImage(const KWLImage& image, bool isFront);
  // h x w: rear +90; front: orientation 3 gives -90, 2 and 4 give +90, 1 and anything
  // else draw the image unturned at the canvas origin (its bottom-left corner; the rest
  // stays transparent black).
  static std::shared_ptr<media::PixelBuffer> rotatePixelBufferFromCGImageWithOrienation(const KWLImage& image,
                                                                                        std::int64_t deviceOrientation,
                                                                                        bool isFront);
  // A 480 x 640 buffer over the caller's bytes (not copied: they must outlive the buffer);
  // null when `bytesPerRow` is shorter than a row.
  static std::shared_ptr<media::PixelBuffer> pixelBufferWithBytes(std::uint8_t* bytes, int bytesPerRow);

  // The picture turned by `angle` (0, 90, -90 or 180; other values: 0).
  static std::shared_ptr<media::PixelBuffer> turned(const media::PixelBuffer& picture, int angle);
};
