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
  return little ? (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24))
                : ((static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
}

// The orientation tag of a TIFF block (the body of an "Exif\0\0" APP1 segment).
int tiffOrientation(const unsigned char* tiff, std::size_t size) {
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
  if (ifd > size || size - ifd < 2) return 1;
  const std::uint32_t count = read16(tiff + ifd, little);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = static_cast<std::uint64_t>(ifd) + 2 + 12ull * i;
    if (at + 12 > size) return 1;
    const unsigned char* entry = tiff + at;
    if (read16(entry, little) != 0x0112) continue;
    if (read16(entry + 2, little) != 3) return 1;  // SHORT
    const std::uint32_t value = read16(entry + 8, little);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

std::shared_ptr<const Image> fromSurface(cairo_surface_t* surface, double scale) {
  // Back to straight RGBA for Image::fromRGBA.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      const unsigned a = p >> 24;
      unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (a && a != 255) {
        r = std::min(255u, r * 255 / a);
        g = std::min(255u, g * 255 / a);
        b = std::min(255u, b * 255 / a);
      }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      out[0] = static_cast<std::uint8_t>(r);
      out[1] = static_cast<std::uint8_t>(g);
      out[2] = static_cast<std::uint8_t>(b);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  return Image::fromRGBA(w, h, rgba.data(), scale);
}

// Draws `image` scaled by (sx, sy) and moved by (dx, dy) pixels into a new w x h surface.
std::shared_ptr<const Image> redraw(const Image& image, int w, int h, double sx, double sy, double dx, double dy,
                                    double scale) {
  if (w <= 0 || h <= 0 || !image.surface()) return nullptr;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, image.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), sx == 1 && sy == 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto result = fromSurface(out, scale);
  cairo_surface_destroy(out);
  return result;
}

}  // namespace

int exifOrientation(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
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
    const std::size_t length = read16(p + at + 2, false);
    if (length < 2 || at + 2 + length > n) return 1;
    const unsigned char* body = p + at + 4;
    const std::size_t bodySize = length - 2;
    if (marker == 0xE1 && bodySize >= 6 && std::equal(body, body + 6, "Exif\0\0")) {
      return tiffOrientation(body + 6, bodySize - 6);
    }
    at += 2 + length;
  }
  return 1;
}

foundation::Result<std::shared_ptr<const Image>> decodePicture(std::string_view bytes, int maxPixelSide) {
  if (bytes.empty()) return foundation::Error{kDomain, 2, "the picture file is empty"};
#if KWL_UI_HAVE_NET
  auto decoded = net::decodeImage(bytes);
  if (!decoded.ok()) return decoded.error();
  const int w = decoded.value().width, h = decoded.value().height;
  const std::vector<std::uint8_t>& src = decoded.value().frames.front().rgba;
#else
  auto decoded = detail::decodeImageBytes(bytes);
  if (!decoded.ok()) return decoded.error();
  const int w = decoded.value().width, h = decoded.value().height;
  const std::vector<std::uint8_t>& src = decoded.value().rgba.front();
#endif
  const int orientation = exifOrientation(bytes);
  const bool swap = orientation >= 5;
  const int ow = swap ? h : w, oh = swap ? w : h;
  std::vector<std::uint8_t> upright;
  const std::uint8_t* pixels = src.data();
  if (orientation != 1) {
    upright.resize(src.size());
    for (int dy = 0; dy < oh; ++dy) {
      for (int dx = 0; dx < ow; ++dx) {
        int sx = dx, sy = dy;
        switch (orientation) {
          case 2: sx = w - 1 - dx; sy = dy; break;
          case 3: sx = w - 1 - dx; sy = h - 1 - dy; break;
          case 4: sx = dx; sy = h - 1 - dy; break;
          case 5: sx = dy; sy = dx; break;
          case 6: sx = dy; sy = h - 1 - dx; break;
          case 7: sx = w - 1 - dy; sy = h - 1 - dx; break;
          case 8: sx = w - 1 - dy; sy = dx; break;
          default: break;
        }
        std::copy_n(&src[(static_cast<std::size_t>(sy) * w + sx) * 4], 4,
                    &upright[(static_cast<std::size_t>(dy) * ow + dx) * 4]);
      }
    }
    pixels = upright.data();
  }
  auto image = Image::fromRGBA(ow, oh, pixels, 1);
  if (!image) return foundation::Error{kDomain, 3, "the picture could not be made"};
  if (maxPixelSide > 0 && std::max(ow, oh) > maxPixelSide) {
    const double k = static_cast<double>(maxPixelSide) / std::max(ow, oh);
    const int tw = std::max(1, static_cast<int>(std::lround(ow * k))), th = std::max(1, static_cast<int>(std::lround(oh * k)));
    auto reduced = redraw(*image, tw, th, static_cast<double>(tw) / ow, static_cast<double>(th) / oh, 0, 0, 1);
    if (reduced) return reduced;
  }
  return image;
}

foundation::Result<std::shared_ptr<const Image>> loadPictureFile(const std::string& path, int maxPixelSide) {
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
  return decodePicture(bytes, maxPixelSide);
}

std::shared_ptr<const Image> cropImagePixels(const Image& image, const Rect& pixelRect) {
  const double x0 = std::max(0.0, std::floor(pixelRect.origin.x + 1e-6));
  const double y0 = std::max(0.0, std::floor(pixelRect.origin.y + 1e-6));
  const double x1 = std::min<double>(image.pixelWidth(), std::floor(pixelRect.origin.x + pixelRect.size.width + 1e-6));
  const double y1 = std::min<double>(image.pixelHeight(), std::floor(pixelRect.origin.y + pixelRect.size.height + 1e-6));
  if (x1 <= x0 || y1 <= y0) return nullptr;
  return redraw(image, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), 1, 1, -x0, -y0, image.scale());
}

std::shared_ptr<const Image> aspectFillImage(const Image& image, int pixelWidth, int pixelHeight) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  if (w <= 0 || h <= 0 || pixelWidth <= 0 || pixelHeight <= 0) return nullptr;
  const double k = std::max(static_cast<double>(pixelWidth) / w, static_cast<double>(pixelHeight) / h);
  return redraw(image, pixelWidth, pixelHeight, k, k, (pixelWidth - w * k) / 2, (pixelHeight - h * k) / 2, 1);
}

}  // namespace ui
