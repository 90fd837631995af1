#pragma once
// Pictures read from files the way a photo library hands them out: decoded within the
// image decoder's limits (PNG, JPEG, GIF, WebP), turned upright by their EXIF orientation,
// optionally reduced; and the pixel operations the picker needs (a cut-out rectangle, a
// fill-scaled thumbnail). Pure functions; any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace ui {

// The EXIF orientation of a JPEG (1 to 8, as the tag stores it), 1 when the bytes carry
// none or are not a JPEG. Reads only the APP1 segment, with every offset checked.
int exifOrientation(std::string_view bytes);

// The largest file a picture may be read from.
inline constexpr std::uint64_t kMaxPictureFileBytes = 64ull * 1024 * 1024;

// Reads and decodes the picture at `path`, upright. With maxPixelSide > 0 the result is
// scaled down (never up) so that its longer side is at most that many pixels. Errors
// (domain "ui.picture"): unreadable, empty or oversized file; the decoder's own errors
// (domain "net.image") for bytes it cannot read.
foundation::Result<std::shared_ptr<const Image>> loadPictureFile(const std::string& path, int maxPixelSide = 0);

// The same from bytes already read.
foundation::Result<std::shared_ptr<const Image>> decodePicture(std::string_view bytes, int maxPixelSide = 0);

// The pixels of `rect` (in pixels of `image`, clipped to it) as a new image of the same
// scale; null when nothing of the rectangle lies inside the image.
std::shared_ptr<const Image> cropImagePixels(const Image& image, const Rect& pixelRect);

// `image` scaled to cover `pixelWidth` x `pixelHeight` (aspect fill) and cut to that size
// around its centre; scale 1.
std::shared_ptr<const Image> aspectFillImage(const Image& image, int pixelWidth, int pixelHeight);

}  // namespace ui
