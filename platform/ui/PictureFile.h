#pragma once
// Pictures read from files the way a photo library hands them out: decoded within the
// image decoder's limits (PNG, JPEG, GIF, WebP, HEIF), turned upright by their EXIF
// orientation, at the size needed (a still of an animation: its first frame); a rectangle
// of one at its own resolution; and the pixel operations the picker needs (a cut-out
// rectangle, a fill-scaled thumbnail). Pure functions; any thread.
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

// The most pixels a picture made here holds (the decoder's limit on one frame): a larger
// picture, or a larger rectangle of one, comes out reduced to fit.
inline constexpr std::uint64_t kMaxPicturePixels = 40ull * 1000 * 1000;

// The size a picture is read at, never larger than the picture: reduced so that its
// shorter side is no less than minShortSide (when > 0), then further so that its longer
// side is at most maxLongSide (when > 0), and always within kMaxPicturePixels. A JPEG is
// decoded at the reduced size (libjpeg's scaled decoding), and an animation's first frame
// only, so the memory a picture costs follows the size asked for, not the file's.
struct PictureFit {
  int maxLongSide = 0;
  int minShortSide = 0;
};

// A picture read upright, and the upright pixel size of its source.
struct Picture {
  std::shared_ptr<const Image> image;
  int sourceWidth = 0;
  int sourceHeight = 0;
};

// Reads and decodes the picture at `path`, upright, at the size `fit` asks for. Errors
// (domain "ui.picture"): unreadable, empty or oversized file; the decoder's own errors
// (domain "net.image") for bytes it cannot read.
foundation::Result<Picture> loadPicture(const std::string& path, const PictureFit& fit);
foundation::Result<Picture> decodePictureFitting(std::string_view bytes, const PictureFit& fit);

// The same with only a limit on the longer side (maxPixelSide > 0), the image alone.
foundation::Result<std::shared_ptr<const Image>> loadPictureFile(const std::string& path, int maxPixelSide = 0);
foundation::Result<std::shared_ptr<const Image>> decodePicture(std::string_view bytes, int maxPixelSide = 0);

// The rectangle `uprightPixelRect` (in pixels of the upright source, clipped to it) cut
// from the picture at `path` at the source's own resolution, upright; a JPEG decodes only
// that rectangle. A rectangle of more than kMaxPicturePixels comes out reduced to fit, and
// so does one whose decoding would need more than the decoder's working memory (a large
// progressive JPEG keeps its coefficients beside the output): the largest scale that fits.
foundation::Result<std::shared_ptr<const Image>> loadPictureRegion(const std::string& path, const Rect& uprightPixelRect);

// The pixels of `rect` (in pixels of `image`, clipped to it) as a new image of the same
// scale; null when nothing of the rectangle lies inside the image.
std::shared_ptr<const Image> cropImagePixels(const Image& image, const Rect& pixelRect);

// The whole of `image` stretched to `pixelWidth` x `pixelHeight` (each pixel of a reduction
// averaging the pixels under it, the edges kept opaque); scale 1. Null for an empty size or
// one beyond kMaxPicturePixels.
std::shared_ptr<const Image> scaledImage(const Image& image, int pixelWidth, int pixelHeight);

// `image` scaled to cover `pixelWidth` x `pixelHeight` (aspect fill) and cut to that size
// around its centre; scale 1.
std::shared_ptr<const Image> aspectFillImage(const Image& image, int pixelWidth, int pixelHeight);

}  // namespace ui
