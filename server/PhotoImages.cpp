/*
 * Checks, cleans, scales and blurs JPEG pictures held in memory, using libjpeg. decode() and
 * encodeRgb() are the only places that call the library; the public methods work on the RGB pixels
 * between them, except stripMetadata(), which edits the segments without decoding. A copy is made
 * by decoding twice: first at 1/8 to validate the data and learn the full size, then at the scale
 * that suits the result. Failures come back as nullopt or false, since libjpeg's fatal errors are
 * turned into a jump back to the calling function.
 */
#include "server/PhotoImages.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <vector>

namespace kwlserver {

namespace {

// `base` must stay the first member: libjpeg only knows the jpeg_error_mgr pointer, and the
// handlers cast it back to the whole ErrorManager.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool warned = false;
  char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg does not expect error_exit to return, and its default handler ends the process. The
// message is formatted first, then the jump lands at the setjmp of decode() or encodeRgb(), which
// must still be running.
void onError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr info, int level) {
  // Level -1 is a warning about the data (a premature end among them): the picture is
  // damaged, so it counts as an error.
  if (level < 0) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    // Only the first warning's text is kept. Decoding goes on, and decode() looks at `warned` at
    // the end.
    if (!manager->warned) (*info->err->format_message)(info, manager->message);
    manager->warned = true;
  }
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// Decodes to RGB, at 1/scaleDenom of the size (1, 2, 4 or 8). False with `why` on any
// error or warning, or a picture beyond the limits.
bool decode(std::string_view bytes, int scaleDenom, Decoded* out, JpegInfo* info, std::string* why) {
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8) {
    if (why) *why = "not a JPEG";
    return false;
  }
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  errors.base.emit_message = onMessage;
  std::vector<unsigned char> row;
  // A fatal libjpeg error arrives here a second time with a nonzero value. Nothing with a
  // destructor may be created below and still be alive during a libjpeg call, because the jump
  // would skip it; `row` is therefore declared above.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (why) *why = errors.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  // The limits are tested on the header's full size, before the pixel buffers are allocated, so a
  // small file that claims huge sides is turned away early.
  const long long w = cinfo.image_width, h = cinfo.image_height;
  if (w <= 0 || h <= 0 || w > PhotoImages::kMaxSide || h > PhotoImages::kMaxSide || w * h > PhotoImages::kMaxPixels) {
    jpeg_destroy_decompress(&cinfo);
    if (why) *why = "the picture is larger than the server takes";
    return false;
  }
  // This is the full size even when scaleDenom reduces the output; callers work out their scale
  // from it.
  if (info) *info = {static_cast<int>(w), static_cast<int>(h)};
  cinfo.out_color_space = JCS_RGB;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(scaleDenom);
  jpeg_start_decompress(&cinfo);
  const int ow = static_cast<int>(cinfo.output_width), oh = static_cast<int>(cinfo.output_height);
  row.resize(static_cast<std::size_t>(ow) * 3);
  if (out) {
    out->width = ow;
    out->height = oh;
    out->rgb.resize(static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh) * 3);
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    // Without `out` each scanline overwrites the same one-row buffer, so a mere check needs no
    // memory for the whole picture.
    unsigned char* target = out ? &out->rgb[static_cast<std::size_t>(cinfo.output_scanline) * ow * 3] : row.data();
    JSAMPROW rows[1] = {target};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // Warnings do not stop libjpeg, so they are judged once everything is read. By then `out` may be
  // filled although the result is false.
  if (errors.warned) {
    if (why) *why = errors.message;
    return false;
  }
  return true;
}

// Expects `rgb` to hold at least width * height * 3 bytes and does not check it; encodeJpeg() does
// so for outside callers.
std::optional<std::string> encodeRgb(const std::vector<unsigned char>& rgb, int width, int height, int quality) {
  jpeg_compress_struct cinfo{};
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocates the buffer and leaves it to the caller, so it is freed here as well
    // as after success.
    std::free(buffer);
    return std::nullopt;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space and also set a quality, so this call comes after the
  // input fields and before jpeg_set_quality.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {const_cast<unsigned char*>(&rgb[static_cast<std::size_t>(cinfo.next_scanline) * width * 3])};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

}  // namespace

std::optional<JpegInfo> PhotoImages::decodeCheck(std::string_view bytes, std::string* why) {
  JpegInfo info;
  // Scaled decoding still reads every coded unit, so damage anywhere is found.
  if (!decode(bytes, 8, nullptr, &info, why)) return std::nullopt;
  return info;
}

std::optional<std::string> PhotoImages::stripMetadata(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return std::nullopt;
  std::string out("\xFF\xD8", 2);
  std::size_t at = 2;
  // Each step needs four readable bytes: the marker's two and the length's two.
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return std::nullopt;
    const unsigned marker = p[at + 1];
    // Extra 0xFF bytes may pad the space before a marker; they are skipped and not copied.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xDA) {  // the scan and everything after it (further scans, EOI) stays
      out.append(bytes.substr(at));
      return out;
    }
    // The length is big-endian and counts its own two bytes but not the marker's: 00 10 is 16, so
    // the walk moves on by 18. A value below 2 is impossible, and one past the end means a cut
    // file.
    const std::size_t length = (static_cast<std::size_t>(p[at + 2]) << 8) | p[at + 3];
    if (length < 2 || at + 2 + length > n) return std::nullopt;
    const bool metadata = (marker >= 0xE1 && marker <= 0xED) || marker == 0xEF || marker == 0xFE;
    if (!metadata) out.append(bytes.substr(at, 2 + length));
    at += 2 + length;
  }
  // The data ended before any scan, so there is no picture to return.
  return std::nullopt;
}

// Mode 2 fits the whole picture inside the box and keeps its proportions, so one side may come out
// shorter. Any other mode fills the box exactly and crops the overhang evenly. A picture smaller
// than the box is enlarged.
std::optional<std::string> PhotoImages::thumbnail(std::string_view bytes, int mode, int width, int height) {
  width = std::clamp(width, 1, 2048);
  height = std::clamp(height, 1, 2048);
  JpegInfo info;
  if (!decode(bytes, 8, nullptr, &info, nullptr)) return std::nullopt;
  // The largest DCT reduction that still leaves at least the asked size.
  const double need = mode == 2 ? std::min(static_cast<double>(info.width) / width, static_cast<double>(info.height) / height)
                                : std::min(static_cast<double>(info.width) / width, static_cast<double>(info.height) / height);
  int denom = 1;
  while (denom < 8 && need / (denom * 2) >= 1) denom *= 2;
  // For 4000x3000 and a 200x200 box, `need` is 15, so denom reaches 8 and the picture decodes to
  // 500x375.
  Decoded picture;
  if (!decode(bytes, denom, &picture, nullptr, nullptr)) return std::nullopt;
  const double sw = picture.width, sh = picture.height;
  int ow = width, oh = height;
  double k;
  if (mode == 2) {
    k = std::min(width / sw, height / sh);
    ow = std::max(1, static_cast<int>(std::lround(sw * k)));
    oh = std::max(1, static_cast<int>(std::lround(sh * k)));
  } else {
    k = std::max(width / sw, height / sh);
  }
  // Half of the overhang is cut on each side. With 500x375 filling 200x200, k is 0.533 and the
  // scaled width 266.7, so offsetX is 33.3 and source columns 63 to 436 are used. In mode 2 the
  // offsets are at most a rounding remainder.
  const double offsetX = (sw * k - ow) / 2, offsetY = (sh * k - oh) / 2;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh) * 3);
  for (int y = 0; y < oh; ++y) {
    // Nearest-pixel sampling: adding 0.5 maps the centre of the target pixel back to the source,
    // and the clamp catches rounding at the edges.
    const int sy = std::clamp(static_cast<int>((y + offsetY + 0.5) / k), 0, picture.height - 1);
    for (int x = 0; x < ow; ++x) {
      const int sx = std::clamp(static_cast<int>((x + offsetX + 0.5) / k), 0, picture.width - 1);
      std::memcpy(&rgb[(static_cast<std::size_t>(y) * ow + x) * 3],
                  &picture.rgb[(static_cast<std::size_t>(sy) * picture.width + sx) * 3], 3);
    }
  }
  return encodeRgb(rgb, ow, oh, 85);
}

bool PhotoImages::parseBlur(const std::string& query, int* radius, int* sigma) {
  // At most three digits a number keeps std::stoi from overflowing. Zero is accepted here;
  // blurred() raises it to 1.
  static const std::regex form(R"(^imageMogr2/blur/(\d{1,3})x(\d{1,3})$)");
  std::smatch m;
  if (!std::regex_match(query, m, form)) return false;
  *radius = std::stoi(m[1]);
  *sigma = std::stoi(m[2]);
  return true;
}

// Blurs rows first and columns second, which gives the same result as a square kernel at 2 * (2 *
// radius + 1) reads a pixel instead of the square of that width. Radius and sigma count pixels of
// the reduced decode, and the result keeps that reduced size.
std::optional<std::string> PhotoImages::blurred(std::string_view bytes, int radius, int sigma) {
  radius = std::clamp(radius, 1, kMaxBlurRadius);
  const double s = std::clamp(sigma, 1, kMaxBlurRadius);
  JpegInfo info;
  if (!decode(bytes, 8, nullptr, &info, nullptr)) return std::nullopt;
  // A blurred picture loses nothing at a smaller scale: decode at most about 1280 wide.
  int denom = 1;
  while (denom < 8 && std::max(info.width, info.height) / (denom * 2) >= 640) denom *= 2;
  // A long side of 4000 halves to 2000 and then 1000; the next step, 500, is under 640, so denom
  // stays at 4.
  Decoded picture;
  if (!decode(bytes, denom, &picture, nullptr, nullptr)) return std::nullopt;
  std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
  double total = 0;
  for (int k = -radius; k <= radius; ++k) {
    total += kernel[static_cast<std::size_t>(k + radius)] = std::exp(-(k * k) / (2 * s * s));
  }
  // The weights must total 1 or the picture would change brightness. Radius 1 and sigma 1 give
  // 0.607, 1, 0.607, which become 0.274, 0.452, 0.274.
  for (auto& weight : kernel) weight /= total;
  const int w = picture.width, h = picture.height;
  const auto at = [w](int x, int y) { return (static_cast<std::size_t>(y) * w + x) * 3; };
  // The first pass stays in doubles, so rounding happens once, at the end. The zeros it starts
  // with matter, since the loop adds to them.
  std::vector<double> across(picture.rgb.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int k = -radius; k <= radius; ++k) {
        // Beyond the border the edge pixel is repeated, so the full set of weights applies there
        // too and edges do not darken.
        const std::size_t from = at(std::clamp(x + k, 0, w - 1), y);
        const double weight = kernel[static_cast<std::size_t>(k + radius)];
        for (int c = 0; c < 3; ++c) across[at(x, y) + c] += weight * picture.rgb[from + c];
      }
    }
  }
  std::vector<unsigned char> out(picture.rgb.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double sum[3] = {0, 0, 0};
      for (int k = -radius; k <= radius; ++k) {
        const std::size_t from = at(x, std::clamp(y + k, 0, h - 1));
        const double weight = kernel[static_cast<std::size_t>(k + radius)];
        for (int c = 0; c < 3; ++c) sum[c] += weight * across[from + c];
      }
      for (int c = 0; c < 3; ++c) out[at(x, y) + c] = static_cast<unsigned char>(std::clamp(std::lround(sum[c]), 0L, 255L));
    }
  }
  return encodeRgb(out, w, h, 85);
}

// Nullopt stands both for a query in neither form and for a picture that could not be copied; a
// caller cannot tell them apart.
std::optional<std::string> PhotoImages::transformed(std::string_view bytes, const std::string& query) {
  int mode = 0, width = 0, height = 0, radius = 0, sigma = 0;
  if (parseImageView(query, &mode, &width, &height)) return thumbnail(bytes, mode, width, height);
  if (parseBlur(query, &radius, &sigma)) return blurred(bytes, radius, sigma);
  return std::nullopt;
}

bool PhotoImages::parseImageView(const std::string& query, int* mode, int* width, int* height) {
  static const std::regex form(R"(^imageView2/([12])/w/(\d{1,4})/h/(\d{1,4})(/format/jpe?g)?$)");
  std::smatch m;
  if (!std::regex_match(query, m, form)) return false;
  *mode = std::stoi(m[1]);
  *width = std::stoi(m[2]);
  *height = std::stoi(m[3]);
  // A zero side is refused only after the outputs are written, so they mean nothing when the
  // result is false. Sides up to 9999 pass and are clamped in thumbnail().
  return *width > 0 && *height > 0;
}

std::optional<std::string> PhotoImages::encodeJpeg(const std::vector<unsigned char>& rgb, int width, int height,
                                                   int quality) {
  // encodeRgb() indexes by width and height alone, so the size must match exactly: 2x2 needs 12
  // bytes. Widening before multiplying avoids int overflow.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return std::nullopt;
  }
  return encodeRgb(rgb, width, height, quality);
}

}  // namespace kwlserver
