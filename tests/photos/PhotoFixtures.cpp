/*
 * Produces test pictures of four flat colours as PNG, JPEG and WebP, and JPEGs stored turned with
 * a matching EXIF tag. Part of the code runs ImageMagick through a shell, the rest encodes
 * directly with libjpeg, libpng and libwebp. The turned JPEG is made from an upright picture that
 * the caller must have written first. The direct encoders take their colours from kQuadrants, read
 * as 0xRRGGBBAA, while the ImageMagick command spells out the same colours as text, so both must
 * change together.
 */
#include "tests/photos/PhotoFixtures.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace phototest {

// A missing program also gives false, because the shell then exits with a non-zero status; its
// message is discarded with the rest of the output.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool makeQuadrants(const std::string& path, int width, int height) {
  // Halves round down, so an odd size gives the extra column or row to the right or bottom: width
  // 5 splits into 2 and 3. The direct encoders split the same way.
  const int hw = width / 2, hh = height / 2;
  const std::string w = std::to_string(width), h = std::to_string(height);
  // The canvas starts yellow, which remains as the bottom right quadrant. ImageMagick rectangles
  // include both corners, hence the -1: at 100x60 red covers 0,0 to 49,29, green 50,0 to 99,29 and
  // blue 0,30 to 49,59.
  return run("convert -size " + w + "x" + h + " xc:'#FFFF00' -fill '#FF0000' -draw 'rectangle 0,0 " +
             std::to_string(hw - 1) + "," + std::to_string(hh - 1) + "' -fill '#00FF00' -draw 'rectangle " +
             std::to_string(hw) + ",0 " + std::to_string(width - 1) + "," + std::to_string(hh - 1) +
             "' -fill '#0000FF' -draw 'rectangle 0," + std::to_string(hh) + " " + std::to_string(hw - 1) + "," +
             std::to_string(height - 1) + "' " + path);
}

bool makeQuadrantJpeg(const std::string& path, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The error handler must be set before the compressor is created, since creating it can already
  // report errors.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Needs in_color_space to be set already, and comes before the quality, which it would otherwise
  // reset.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
  while (cinfo.next_scanline < cinfo.image_height) {
    const bool top = cinfo.next_scanline < static_cast<JDIMENSION>(height / 2);
    for (int x = 0; x < width; ++x) {
      // The row half adds 0 or 2 and the column half 0 or 1: bottom left is 2 + 0, the blue entry.
      const std::uint32_t c = kQuadrants[(top ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(c >> 24);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(c >> 16);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(c >> 8);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

bool makeOrientedJpeg(const std::string& uprightPng, const std::string& path, int orientation) {
  // The stored pixels are the upright picture turned back the other way.
  const char* turn = orientation == 3 ? "-rotate 180" : orientation == 6 ? "-rotate -90" : orientation == 8 ? "-rotate 90" : "";
  const std::string plain = path + ".plain.jpg";
  // Orientation 6 tells a viewer to turn the picture 90 degrees clockwise, so the pixels are
  // stored turned by -90. Orientation 1 needs no turn.
  if (!run("convert " + uprightPng + " " + turn + " -quality 95 " + plain)) return false;
  std::ifstream in(plain, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string jpeg = bytes.str();
  std::remove(plain.c_str());
  if (jpeg.size() < 4) return false;
  // A big-endian TIFF block with one IFD entry: Orientation (0x0112), SHORT, 1 value.
  std::string tiff("MM\0*\0\0\0\x08", 8);
  // The entry count, at offset 8 where the header points. Lengths are passed explicitly because a
  // plain literal would end at its first zero byte.
  tiff += std::string("\0\x01", 2);
  tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8);
  // A SHORT sits at the front of the four-byte value field, so orientation 6 is stored as 00 06 00
  // 00.
  tiff += static_cast<char>(0);
  tiff += static_cast<char>(orientation);
  tiff += std::string("\0\0", 2);
  // A next-IFD offset of zero ends the chain.
  tiff += std::string("\0\0\0\0", 4);
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  // The segment length counts its own two bytes but not the marker: 6 bytes of Exif header and 26
  // of TIFF give 34.
  const std::size_t length = body.size() + 2;
  const std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                              static_cast<char>(length & 0xFF) + body;
  std::ofstream out(path, std::ios::binary);
  // The segment goes right after the two-byte start-of-image marker, ahead of everything else.
  out << jpeg.substr(0, 2) << segment << jpeg.substr(2);
  return static_cast<bool>(out);
}

std::string identifyOrientation(const std::string& path) {
  FILE* pipe = ::popen(("identify -format '%[orientation]' " + path + " 2>/dev/null").c_str(), "r");
  if (!pipe) return {};
  char buffer[64] = {};
  std::string text;
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  ::pclose(pipe);
  return text;
}

// Starting at bit 8 skips alpha. With a tolerance of 40, 0xE01000FF still matches 0xFF0000FF, as
// red differs by 31 and green by 16.
bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 8; shift < 32; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(x - y) > tolerance) return false;
  }
  return true;
}

}  // namespace phototest

namespace phototest {
namespace {
// The colour of the quadrant that (x, y) of a width x height picture lies in.
std::uint32_t quadrantAt(int x, int y, int width, int height) {
  return kQuadrants[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
}
}  // namespace

bool makeQuadrantPng(const std::string& path, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back here. Testing info first ensures png is not null when
  // its jump buffer is used.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    // Rows change only at the top and at the middle, so the buffer is refilled there, at rows 0
    // and 30 for a height of 60, and written again unchanged for the others.
    if (y == 0 || y == height / 2) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t c = quadrantAt(x, y, width, height);
        for (int k = 0; k < 3; ++k) row[static_cast<std::size_t>(x) * 3 + k] = static_cast<png_byte>(c >> (24 - 8 * k));
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

bool makeQuadrantWebp(const std::string& path, int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = quadrantAt(x, y, width, height);
      for (int k = 0; k < 4; ++k) rgba[(static_cast<std::size_t>(y) * width + x) * 4 + k] = static_cast<std::uint8_t>(c >> (24 - 8 * k));
    }
  }
  std::uint8_t* encoded = nullptr;
  // The stride is in bytes, four per pixel. The encoder allocates the output, which is released
  // with WebPFree below.
  const std::size_t size = WebPEncodeRGBA(rgba.data(), width, height, width * 4, 90, &encoded);
  if (size == 0) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(encoded), static_cast<std::streamsize>(size));
  WebPFree(encoded);
  return static_cast<bool>(out);
}

}  // namespace phototest
