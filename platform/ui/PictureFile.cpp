/*
 * Reads picture files and bytes into upright images within a pixel limit, and cuts, scales or
 * fills images already decoded. Decoding first takes the size and the EXIF orientation from the
 * bytes, then picks a reduced decoding scale in eighths where the format allows one, and finally
 * turns and scales the stored pixels in a single cairo drawing. Callers work in upright
 * coordinates, while the decoder works in stored ones; uprightMatrix links the two. Failures of
 * reading and decoding come back as an Error, those of the image helpers as null.
 */
#include "platform/ui/PictureFile.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "platform/foundation/FileSystem.h"

#if KWL_UI_HAVE_NET
#include "platform/net/ImageDecoder.h"
#else
#include "platform/ui/ImageDecoding.h"
#endif

namespace ui {

namespace {

constexpr const char* kDomain = "ui.picture";

std::uint32_t read16(const unsigned char* p, bool little) {
  return little ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
}
std::uint32_t read32(const unsigned char* p, bool little) {
  // The top byte is widened to unsigned before the shift, because shifting 0x80 or more by 24
  // would overflow a signed int.
  return little ? (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24))
                : ((static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
}

// The orientation tag of a TIFF block (the body of an "Exif\0\0" APP1 segment).
int tiffOrientation(const unsigned char* tiff, std::size_t size) {
  // Returns 1, the upright orientation, for a block that is malformed, cut short or without the
  // tag, so bad metadata never stops a picture from loading.
  if (size < 8) return 1;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    little = false;
  } else {
    return 1;
  }
  if (read16(tiff + 2, little) != 42) return 1;
  const std::uint32_t ifd = read32(tiff + 4, little);
  // Compared by subtraction, since ifd comes from the file and adding to it could wrap in 32 bits.
  if (ifd > size || size - ifd < 2) return 1;
  const std::uint32_t count = read16(tiff + ifd, little);
  for (std::uint32_t i = 0; i < count; ++i) {
    // An entry has 12 bytes: tag, type, count and value at offsets 0, 2, 4 and 8. With ifd 8 the
    // first entry is at 10 and the second at 22.
    const std::uint64_t at = static_cast<std::uint64_t>(ifd) + 2 + 12ull * i;
    if (at + 12 > size) return 1;
    const unsigned char* entry = tiff + at;
    if (read16(entry, little) != 0x0112) continue;
    if (read16(entry + 2, little) != 3) return 1;  // SHORT
    // A SHORT sits in the first two bytes of the four-byte value field in both byte orders, so 16
    // bits are read here: big-endian 00 06 00 00 gives 6.
    const std::uint32_t value = read16(entry + 8, little);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

// Draws `image` scaled by (sx, sy) and moved by (dx, dy) pixels into a new w x h surface.
std::shared_ptr<const Image> redraw(const Image& image, int w, int h, double sx, double sy, double dx, double dy,
                                    double scale) {
  if (w <= 0 || h <= 0 || !image.surface()) return nullptr;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  // Translating before scaling puts the move in output pixels: a source x lands on x * sx + dx.
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, image.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), sx == 1 && sy == 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // SOURCE replaces the pixels, alpha included, instead of blending them with the empty surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return Image::adoptSurface(out, scale);
}

}  // namespace

int exifOrientation(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // Bytes that do not start like a JPEG count as upright, whatever their format.
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return 1;
  std::size_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return 1;
    const unsigned marker = p[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // the picture data: no EXIF came before it
    // The length is big-endian and counts its own two bytes but not the marker. A length of 16
    // means a body of 14 bytes and the next marker 18 bytes on.
    const std::size_t length = read16(p + at + 2, false);
    if (length < 2 || at + 2 + length > n) return 1;
    const unsigned char* body = p + at + 4;
    const std::size_t bodySize = length - 2;
    // APP1 also carries other data, such as XMP, so the signature is checked and such a segment
    // skipped. The comparison covers six bytes by count, because the signature ends in two zeros.
    if (marker == 0xE1 && bodySize >= 6 && std::equal(body, body + 6, "Exif\0\0")) {
      return tiffOrientation(body + 6, bodySize - 6);
    }
    at += 2 + length;
  }
  return 1;
}

namespace {

// The stored picture (or a rectangle of it) as decoded: straight RGBA and its size.
struct Stored {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

struct Header {
  int width = 0, height = 0;
  // Decodes reduced and cut to a rectangle (a JPEG, PNG or still WebP): see decodeStillImage.
  bool scalable = false;
};

// The decoder's refusal of a size or of the memory a decoding needs.
bool isTooLarge(const foundation::Error& e) {
#if KWL_UI_HAVE_NET
  // Asked only about scalable pictures, so the build without the net decoder, where none is
  // scalable, never retries.
  return e.domain == "net.image" && e.code == static_cast<int>(net::ImageErrorCode::tooLarge);
#else
  (void)e;
  return false;
#endif
}

foundation::Result<Header> readHeader(std::string_view bytes) {
#if KWL_UI_HAVE_NET
  auto header = net::readImageHeader(bytes);
  if (!header.ok()) return header.error();
  const bool scalable = header->format == "jpeg" || header->format == "png" || header->format == "webp";
  return Header{header->width, header->height, scalable};
#else
  // This decoder offers no header reading here, so the whole picture is decoded for its size and
  // decoded again in decodeStored.
  auto decoded = detail::decodeImageBytes(bytes);
  if (!decoded.ok()) return decoded.error();
  return Header{decoded->width, decoded->height, false};
#endif
}

// Decodes the stored picture (first frame), a scalable one at scaleEighths / 8 and only the stored
// rectangle (x, y, w, h at full size; w or h 0: all).
foundation::Result<Stored> decodeStored(std::string_view bytes, int scaleEighths, int x, int y, int w, int h) {
  Stored out;
#if KWL_UI_HAVE_NET
  net::StillOptions options;
  options.scaleEighths = scaleEighths;
  options.regionX = x, options.regionY = y, options.regionWidth = w, options.regionHeight = h;
  auto decoded = net::decodeStillImage(bytes, options);
  if (!decoded.ok()) return decoded.error();
  out.width = decoded->width;
  out.height = decoded->height;
  out.rgba = std::move(decoded->frames.front().rgba);
#else
  (void)scaleEighths;
  auto decoded = detail::decodeImageBytes(bytes);
  if (!decoded.ok()) return decoded.error();
  const int x0 = w > 0 && h > 0 ? std::clamp(x, 0, decoded->width) : 0;
  const int y0 = w > 0 && h > 0 ? std::clamp(y, 0, decoded->height) : 0;
  // The rectangle is cut to the picture, so the result can be smaller than w x h; one wholly
  // outside becomes the error below.
  const int x1 = w > 0 && h > 0 ? std::clamp(x + w, 0, decoded->width) : decoded->width;
  const int y1 = w > 0 && h > 0 ? std::clamp(y + h, 0, decoded->height) : decoded->height;
  if (x1 <= x0 || y1 <= y0) return foundation::Error{kDomain, 5, "the rectangle lies outside the picture"};
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int row = y0; row < y1; ++row) {
    // Copies one row of the cut. In a picture 100 wide, row 2 from x0 10 starts at byte (2 * 100 +
    // 10) * 4 = 840.
    std::copy_n(&decoded->rgba.front()[(static_cast<std::size_t>(row) * decoded->width + x0) * 4],
                static_cast<std::size_t>(out.width) * 4, &out.rgba[static_cast<std::size_t>(row - y0) * out.width * 4]);
  }
#endif
  return out;
}

// The map from stored to upright coordinates of a w x h stored picture under the EXIF
// orientation (continuous coordinates).
cairo_matrix_t uprightMatrix(int orientation, double w, double h) {
  // Arguments go in the order xx, yx, xy, yy, x0, y0. Case 6 therefore maps (x, y) to (h - y, x):
  // in a 4 x 3 picture the stored corner (0, 0) goes to (3, 0), the top right. Edges are mapped,
  // not pixel centres, so the shifts are w and h, without a minus 1.
  cairo_matrix_t m;
  switch (orientation) {
    case 2: cairo_matrix_init(&m, -1, 0, 0, 1, w, 0); break;
    case 3: cairo_matrix_init(&m, -1, 0, 0, -1, w, h); break;
    case 4: cairo_matrix_init(&m, 1, 0, 0, -1, 0, h); break;
    case 5: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0); break;
    case 6: cairo_matrix_init(&m, 0, 1, -1, 0, h, 0); break;
    case 7: cairo_matrix_init(&m, 0, -1, -1, 0, h, w); break;
    case 8: cairo_matrix_init(&m, 0, -1, 1, 0, 0, w); break;
    default: cairo_matrix_init_identity(&m); break;
  }
  return m;
}

// The stored picture turned upright and scaled to targetW x targetH (its upright size when
// those are 0). The stored pixels are released as soon as they have been drawn.
foundation::Result<std::shared_ptr<const Image>> upright(Stored stored, int orientation, int targetW, int targetH) {
  // Orientations 5 to 8 exchange the axes, so the upright width is the stored height.
  const bool swap = orientation >= 5;
  const int uw = swap ? stored.height : stored.width, uh = swap ? stored.width : stored.height;
  if (targetW <= 0 || targetH <= 0) targetW = uw, targetH = uh;
  // Moves only the pixel vector away; the width and height in stored are still needed below.
  auto image = Image::fromRGBA(stored.width, stored.height, std::move(stored.rgba), 1);
  if (!image) return foundation::Error{kDomain, 3, "the picture could not be made"};
  if (orientation == 1 && targetW == uw && targetH == uh) return image;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, targetW, targetH);
  cairo_t* cr = cairo_create(out);
  // Cairo applies the transform added last first, so a stored point is turned upright and then
  // scaled to the target.
  cairo_scale(cr, static_cast<double>(targetW) / uw, static_cast<double>(targetH) / uh);
  const cairo_matrix_t turn = uprightMatrix(orientation, stored.width, stored.height);
  cairo_transform(cr, &turn);
  cairo_set_source_surface(cr, image->surface(), 0, 0);
  const bool exact = targetW == uw && targetH == uh;
  cairo_pattern_set_filter(cairo_get_source(cr), exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // Keeps the smoothing filter from mixing transparency from beyond the border into the edge
  // pixels.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, 0, 0, stored.width, stored.height);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The source pattern held a reference to the stored surface too, so the context is destroyed
  // first and this then gives up the local one.
  image.reset();
  auto result = Image::adoptSurface(out, 1);
  if (!result) return foundation::Error{kDomain, 3, "the picture could not be made"};
  return result;
}

foundation::Result<std::string> readFile(const std::string& path) {
  // Opened at the end, so tellg gives the size; the limit can then be checked before memory is
  // allocated.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return foundation::Error{kDomain, 1, "the picture file cannot be read"};
  const auto size = static_cast<std::streamoff>(in.tellg());
  if (size <= 0) return foundation::Error{kDomain, 2, "the picture file is empty"};
  if (static_cast<std::uint64_t>(size) > kMaxPictureFileBytes) {
    return foundation::Error{kDomain, 4, "the picture file is too large"};
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return foundation::Error{kDomain, 1, "the picture file cannot be read"};
  return bytes;
}

}  // namespace

foundation::Result<Picture> decodePictureFitting(std::string_view bytes, const PictureFit& fit) {
  if (bytes.empty()) return foundation::Error{kDomain, 2, "the picture file is empty"};
  auto header = readHeader(bytes);
  if (!header.ok()) return header.error();
  const int orientation = exifOrientation(bytes);
  const bool swap = orientation >= 5;
  const int uw = swap ? header->height : header->width, uh = swap ? header->width : header->height;
  // Multiplied as double, since the product of two large sides can overflow an int.
  const double pixels = static_cast<double>(uw) * uh;
  double k = 1;
  // k starts at 1 and only shrinks, so small pictures are not enlarged. When both sides are
  // limited the smaller factor wins, so maxLongSide holds even if the short side then falls below
  // minShortSide.
  if (fit.minShortSide > 0) k = std::min(k, fit.minShortSide / static_cast<double>(std::min(uw, uh)));
  if (fit.maxLongSide > 0) k = std::min(k, fit.maxLongSide / static_cast<double>(std::max(uw, uh)));
  const double fits = std::sqrt(static_cast<double>(kMaxPicturePixels) / pixels);
  k = std::min(k, fits);
  // A scalable picture decodes at the smallest eighth that is still no smaller than the
  // target, and within the pixel limit; what it decodes is never scaled up.
  int eighths = 8;
  if (header->scalable) {
    // For 4000 x 3000 with a long side of 1100, k is 0.275 and 8 * k is 2.2, so 3 eighths decode
    // to 1500 x 1125 before the drawing scales to 1100 x 825. The 1e-9 keeps a rounding error just
    // above a whole eighth from costing the next one.
    eighths = std::clamp(static_cast<int>(std::ceil(8 * k - 1e-9)), 1, 8);
    // Here the decoded size itself is held to the pixel limit, so the eighth is rounded down: with
    // fits at 0.7 the ceil gives 6, this gives 5, and k then drops to 0.625.
    if (fits < 1) eighths = std::clamp(std::min(eighths, static_cast<int>(std::floor(8 * fits))), 1, 8);
    k = std::min(k, eighths / 8.0);
  }
  auto stored = decodeStored(bytes, eighths, 0, 0, 0, 0);
  // A picture whose decoding needs more working memory than the decoder allows at this scale
  // (a progressive JPEG's coefficients beside the output) may fit at a smaller one.
  while (!stored.ok() && header->scalable && eighths > 1 && isTooLarge(stored.error())) {
    --eighths;
    k = std::min(k, eighths / 8.0);
    stored = decodeStored(bytes, eighths, 0, 0, 0, 0);
  }
  if (!stored.ok()) return stored.error();
  // A very thin picture could round to 0 on its short side, so one pixel is kept.
  const int targetW = std::max(1, static_cast<int>(std::lround(uw * k)));
  const int targetH = std::max(1, static_cast<int>(std::lround(uh * k)));
  auto image = upright(std::move(stored.value()), orientation, targetW, targetH);
  if (!image.ok()) return image.error();
  // uw and uh are the full upright size, not that of the reduced image.
  return Picture{image.value(), uw, uh};
}

foundation::Result<Picture> loadPicture(const std::string& path, const PictureFit& fit) {
  auto bytes = readFile(path);
  if (!bytes.ok()) return bytes.error();
  return decodePictureFitting(bytes.value(), fit);
}

foundation::Result<std::shared_ptr<const Image>> decodePicture(std::string_view bytes, int maxPixelSide) {
  auto picture = decodePictureFitting(bytes, PictureFit{maxPixelSide, 0});
  if (!picture.ok()) return picture.error();
  return picture->image;
}

foundation::Result<std::shared_ptr<const Image>> loadPictureFile(const std::string& path, int maxPixelSide) {
  auto picture = loadPicture(path, PictureFit{maxPixelSide, 0});
  if (!picture.ok()) return picture.error();
  return picture->image;
}

foundation::Result<std::shared_ptr<const Image>> loadPictureRegion(const std::string& path, const Rect& uprightPixelRect) {
  auto bytes = readFile(path);
  if (!bytes.ok()) return bytes.error();
  auto header = readHeader(bytes.value());
  if (!header.ok()) return header.error();
  const int orientation = exifOrientation(bytes.value());
  const int w = header->width, h = header->height;
  const bool swap = orientation >= 5;
  const double uw = swap ? h : w, uh = swap ? w : h;
  // Edges are rounded rather than the size, so rectangles that share an edge still meet: x 10.4
  // with width 5.2 covers 10 to 16.
  const double x0 = std::clamp(std::round(uprightPixelRect.origin.x), 0.0, uw);
  const double y0 = std::clamp(std::round(uprightPixelRect.origin.y), 0.0, uh);
  const double x1 = std::clamp(std::round(uprightPixelRect.origin.x + uprightPixelRect.size.width), 0.0, uw);
  const double y1 = std::clamp(std::round(uprightPixelRect.origin.y + uprightPixelRect.size.height), 0.0, uh);
  if (x1 <= x0 || y1 <= y0) return foundation::Error{kDomain, 5, "the rectangle lies outside the picture"};
  // The same rectangle in the stored pixels: the corners taken back through the turn.
  cairo_matrix_t back = uprightMatrix(orientation, w, h);
  cairo_matrix_invert(&back);
  // Turning may exchange the corners, hence the min and fabs below. With orientation 6 and a
  // stored 4000 x 3000, the upright corners (0, 0) and (1000, 500) go back to (0, 3000) and (500,
  // 2000): x 0, y 2000, 500 wide and 1000 high.
  double ax = x0, ay = y0, bx = x1, by = y1;
  cairo_matrix_transform_point(&back, &ax, &ay);
  cairo_matrix_transform_point(&back, &bx, &by);
  const int sx = static_cast<int>(std::lround(std::min(ax, bx))), sy = static_cast<int>(std::lround(std::min(ay, by)));
  const int sw = static_cast<int>(std::lround(std::fabs(bx - ax))), sh = static_cast<int>(std::lround(std::fabs(by - ay)));
  const double area = static_cast<double>(sw) * sh;
  // The limit applies to the cut, not to the whole picture, so a small part of a huge picture
  // keeps its full resolution.
  const double k = std::min(1.0, std::sqrt(static_cast<double>(kMaxPicturePixels) / area));
  int eighths = 8;
  if (k < 1) {
    if (!header->scalable) return foundation::Error{kDomain, 6, "the rectangle is too large to cut from this picture"};
    eighths = std::clamp(static_cast<int>(std::floor(8 * k)), 1, 8);
  }
  auto stored = decodeStored(bytes.value(), eighths, sx, sy, sw, sh);
  while (!stored.ok() && header->scalable && eighths > 1 && isTooLarge(stored.error())) {
    stored = decodeStored(bytes.value(), --eighths, sx, sy, sw, sh);
  }
  if (!stored.ok()) return stored.error();
  // Without a target size the result keeps the decoded size, so a cut taken at a reduced scale has
  // fewer pixels than the rectangle asked for.
  return upright(std::move(stored.value()), orientation, 0, 0);
}

std::shared_ptr<const Image> cropImagePixels(const Image& image, const Rect& pixelRect) {
  // The small addition lets an edge computed as 2.9999999 count as 3. Both edges round down, so
  // neighbouring cuts neither overlap nor leave a gap.
  const double x0 = std::max(0.0, std::floor(pixelRect.origin.x + 1e-6));
  const double y0 = std::max(0.0, std::floor(pixelRect.origin.y + 1e-6));
  const double x1 = std::min<double>(image.pixelWidth(), std::floor(pixelRect.origin.x + pixelRect.size.width + 1e-6));
  const double y1 = std::min<double>(image.pixelHeight(), std::floor(pixelRect.origin.y + pixelRect.size.height + 1e-6));
  if (x1 <= x0 || y1 <= y0) return nullptr;
  return redraw(image, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), 1, 1, -x0, -y0, image.scale());
}

std::shared_ptr<const Image> scaledImage(const Image& image, int pixelWidth, int pixelHeight) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  if (w <= 0 || h <= 0 || pixelWidth <= 0 || pixelHeight <= 0 ||
      static_cast<std::uint64_t>(pixelWidth) * static_cast<std::uint64_t>(pixelHeight) > kMaxPicturePixels) {
    return nullptr;
  }
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
  cairo_t* cr = cairo_create(out);
  // The axes scale independently, so a different aspect ratio stretches the picture.
  cairo_scale(cr, static_cast<double>(pixelWidth) / w, static_cast<double>(pixelHeight) / h);
  cairo_set_source_surface(cr, image.surface(), 0, 0);
  // Padded: the border pixels average the picture's own, not the transparency past it.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return Image::adoptSurface(out, 1);
}

std::shared_ptr<const Image> aspectFillImage(const Image& image, int pixelWidth, int pixelHeight) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  if (w <= 0 || h <= 0 || pixelWidth <= 0 || pixelHeight <= 0) return nullptr;
  // The larger factor covers the target on both axes and the overhang is cut evenly. A 400 x 200
  // picture in 100 x 100 gets k 0.5 and a shift of (100 - 200) / 2 = -50, losing 50 output pixels
  // on the left and on the right.
  const double k = std::max(static_cast<double>(pixelWidth) / w, static_cast<double>(pixelHeight) / h);
  return redraw(image, pixelWidth, pixelHeight, k, k, (pixelWidth - w * k) / 2, (pixelHeight - h * k) / 2, 1);
}

}  // namespace ui
