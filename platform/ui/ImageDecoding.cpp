/*
 * Turns encoded image bytes into straight RGBA8 frames, with KWL_UI_HAVE_NET choosing between two
 * bodies for the same functions. One moves the frames out of the net decoder's result. The other
 * feeds the bytes to Cairo's PNG reader through a callback, then undoes the premultiplied alpha
 * and gives a single frame with delay 0.
 */
#include "platform/ui/ImageDecoding.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#if KWL_UI_HAVE_NET
#include "platform/net/ImageDecoder.h"
#endif

namespace ui::detail {

#if KWL_UI_HAVE_NET

foundation::Result<DecodedFrames> decodeImageBytes(std::string_view bytes) {
  auto decoded = net::decodeImage(bytes);
  if (!decoded.ok()) return decoded.error();
  DecodedFrames out;
  out.width = decoded->width;
  out.height = decoded->height;
  const std::size_t need = std::size_t(out.width) * std::size_t(out.height) * 4;
  for (auto& frame : decoded->frames) {
    // A negative size makes `need` meaningless, so the signs are tested first. A 10 x 10 picture
    // needs 400 bytes in each frame; a longer buffer passes and is moved whole.
    if (out.width <= 0 || out.height <= 0 || frame.rgba.size() < need) {
      return foundation::Error{"ui.image", 2, "decoder returned a frame smaller than its size"};
    }
    out.rgba.push_back(std::move(frame.rgba));
    out.delaySeconds.push_back(frame.delaySeconds);
  }
  if (out.rgba.empty()) return foundation::Error{"ui.image", 2, "image has no frames"};
  return out;
}

bool imageDecoderHandlesAllFormats() { return true; }

#else

namespace {
struct Reader {
  std::string_view bytes;
  std::size_t pos = 0;
};
// Cairo wants exactly `length` bytes or an error, so a short remainder is refused uncopied. `pos`
// therefore never passes the end, and the subtraction cannot wrap.
cairo_status_t readChunk(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  if (r->bytes.size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data() + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

// Stand-in until the net image decoder is linked: PNG through Cairo.
foundation::Result<DecodedFrames> decodeImageBytes(std::string_view bytes) {
  static const unsigned char kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kPngMagic, 8) != 0) {
    return foundation::Error{"ui.image", 1, "not a PNG image (other formats need the net image decoder)"};
  }
  Reader reader{bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readChunk, &reader);
  // Cairo reports failure through the surface's status, not a null pointer, and the failed surface
  // is still released.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return foundation::Error{"ui.image", 2, "PNG could not be decoded"};
  }
  cairo_surface_flush(s);
  DecodedFrames out;
  out.width = cairo_image_surface_get_width(s);
  out.height = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* src = cairo_image_surface_get_data(s);
  std::vector<std::uint8_t> rgba(std::size_t(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y) {
    // Rows are found by stride, which may exceed width * 4; the output has no such padding.
    const auto* row = reinterpret_cast<const std::uint32_t*>(src + y * stride);
    for (int x = 0; x < out.width; ++x) {
      const std::uint32_t p = row[x];
      const unsigned a = p >> 24;
      // Divides by alpha with rounding: c = 64 at a = 128 gives (16320 + 64) / 128 = 128. Alpha 0
      // would divide by zero, so it gives 0.
      auto un = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
      std::uint8_t* d = &rgba[(std::size_t(y) * out.width + x) * 4];
      d[0] = std::uint8_t(un((p >> 16) & 0xFF));
      d[1] = std::uint8_t(un((p >> 8) & 0xFF));
      d[2] = std::uint8_t(un(p & 0xFF));
      d[3] = std::uint8_t(a);
    }
  }
  cairo_surface_destroy(s);
  out.rgba.push_back(std::move(rgba));
  out.delaySeconds.push_back(0);
  return out;
}

bool imageDecoderHandlesAllFormats() { return false; }

#endif

}  // namespace ui::detail
