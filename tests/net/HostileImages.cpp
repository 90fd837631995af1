/*
 * Builds small picture files in memory, GIF byte by byte and the others through libpng, libjpeg
 * and libwebp, and rewrites parts of finished files so that a header can claim more than the pixel
 * data holds. The builders return a file as a string of bytes, and the rewriting functions take
 * such a string and return a changed one, so the two are chained. Apart from these, a heap meter
 * runs a piece of work and reports how far live memory rose, through allocator hooks and
 * process-wide counters present in AddressSanitizer builds.
 */
#include "tests/net/HostileImages.h"

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator interface (its header is not installed with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                        void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace imagetest {

// Red sits in the top byte, so callers take the channels out with shifts of 24, 16 and 8. At (1,
// 0) red is 37, green 5 + 90 = 95 and blue 29 + 17 = 46, which gives 0x255F2EFF. The masks make
// each channel wrap at 256.
std::uint32_t patternAt(int x, int y) {
  const unsigned r = (x * 37 + y * 11) & 0xFF, g = (x * 5 + y * 53 + 90) & 0xFF, b = ((x ^ y) * 29 + 17) & 0xFF;
  return (r << 24) | (g << 16) | (b << 8) | 0xFF;
}

namespace {

// GIF stores its numbers low byte first: 300 (0x012C) becomes 2C 01. Bits above the sixteenth are
// dropped, so sizes must stay within 65535.
void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// LZW codes of a run of one colour (two-bit pixels), as an encoder writes them: after the
// first pixel each code stands for one pixel more than the one before, the code width
// growing as the decoder's table does, and a clear code restarts the table before it is
// full or when the next code would overrun the run.
class GifCodes {
 public:
  // Ten pixels come out as clear, the colour (1 pixel), then codes 6, 7 and 8 for 2, 3 and 4
  // pixels. The table's codes 6 to 3999 cover 1 + 2 + ... + 3995 = 7,982,010 pixels in under 6,000
  // bytes, which is how a tiny file can hold a huge frame.
  void run(unsigned colour, std::uint64_t pixels) {
    while (pixels > 0) {
      if (next_ == 0 || next_ >= 4000 || length_ + 1 > pixels) {
        code(4);  // clear
        // These are set after the clear code is written, because a decoder still reads that code
        // at the old width. Codes 4 and 5 mean clear and end, so the first free table entry is 6.
        width_ = 3, running_ = 6, next_ = 6, length_ = 1;
        code(colour);
        pixels -= 1;
        continue;
      }
      code(next_);  // the code the table gave the previous string and one pixel more
      length_ += 1;
      pixels -= length_;
      ++next_;
    }
  }
  // Without the end code the data simply stops, as in a truncated picture. Fewer than eight bits
  // can be pending here, so one more byte, filled up with zero bits, empties the buffer.
  std::string finish(bool endCode) {
    if (endCode) code(5);
    if (count_ > 0) bytes_ += static_cast<char>(bits_ & 0xFF);
    return bytes_;
  }

 private:
  void code(unsigned c) {
    // Codes are packed from the lowest bit up. At most 7 bits wait from the previous call and a
    // code has at most 12, so the 64-bit buffer cannot overflow.
    bits_ |= static_cast<std::uint64_t>(c) << count_;
    count_ += width_;
    while (count_ >= 8) {
      bytes_ += static_cast<char>(bits_ & 0xFF);
      bits_ >>= 8;
      count_ -= 8;
    }
    if (c == 4) return;  // a clear code resets the width (set by the caller)
    // The width must grow at the same code as in the decoder, or every later code is misread. The
    // count restarts at 6; the colour and codes 6 and 7 bring it to 9, past 8, so code 8 is the
    // first one written in four bits.
    if (running_ < 4097 && ++running_ > (1u << width_) && width_ < 12) ++width_;
  }
  std::string bytes_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
  int width_ = 3;
  unsigned running_ = 6, next_ = 0;
  // Pixels that the last code stood for; the next code adds one to it.
  std::uint64_t length_ = 0;
};

}  // namespace

std::string gif(int canvasWidth, int canvasHeight, const std::vector<GifFrame>& frames) {
  std::string out = "GIF89a";
  put16(out, static_cast<unsigned>(canvasWidth));
  put16(out, static_cast<unsigned>(canvasHeight));
  out += static_cast<char>(0x81);  // a global table of four colours
  out += '\0';
  out += '\0';
  const unsigned char table[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  out.append(reinterpret_cast<const char*>(table), sizeof table);
  for (const auto& f : frames) {
    // Zero bytes are appended as single characters, since a zero inside a C string literal would
    // end the append early.
    out += "\x21\xF9\x04";  // graphic control: no transparency, 10 ms
    out += '\0';
    put16(out, 1);
    out += '\0';
    out += '\0';
    out += ',';
    put16(out, static_cast<unsigned>(f.left));
    put16(out, static_cast<unsigned>(f.top));
    put16(out, static_cast<unsigned>(f.width));
    put16(out, static_cast<unsigned>(f.height));
    out += '\0';
    out += '\2';  // two-bit codes
    GifCodes codes;
    // The frame header above keeps the full height whatever is coded here: a frame of 1000 x 1000
    // with rowsCoded 10 announces a million pixels and holds 10,000.
    const long rows = f.rowsCoded < 0 ? f.height : f.rowsCoded;
    // Multiplied in 64 bits, as a frame of 65535 x 65535 pixels does not fit a 32-bit int.
    codes.run(static_cast<unsigned>(f.colour), static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(f.width));
    const std::string data = codes.finish(rows == f.height);
    // GIF data travels in blocks of at most 255 bytes, each led by its length: 600 bytes become
    // 255, 255 and 90. The zero byte after the loop ends the list, also when no row was coded and
    // there is no block at all.
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - at);
      out += static_cast<char>(n);
      out.append(data, at, n);
    }
    out += '\0';
  }
  out += ';';
  return out;
}

namespace {
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Given a null flush function, libpng would fall back on its own, which treats the I/O pointer as
// a FILE; here that pointer is a string.
void pngFlush(png_structp) {}
}  // namespace

std::string png(int width, int height, int bitDepth, int colourType, bool interlaced, const PngSample& sample) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, and the caller then gets an empty
  // string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int channels = colourType == PNG_COLOR_TYPE_GRAY ? 1 : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                       : colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
  std::vector<unsigned char> row(png_get_rowbytes(png, info));
  // Adam7 takes seven passes, and each is handed every full row; libpng picks out the pixels that
  // belong to the pass. `sample` is therefore asked up to seven times for one value and must
  // answer the same each time.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      // Samples narrower than a byte are or-ed into the row below, so bits of the previous row
      // must be gone first.
      std::fill(row.begin(), row.end(), 0);
      for (int x = 0; sample && x < width; ++x) {
        for (int c = 0; c < channels; ++c) {
          const unsigned v = sample(x, y, c);
          // Position of the sample in bits from the start of the row. For 16-bit RGB, channel 1 of
          // pixel 2 lies at (2 * 3 + 1) * 16 = 112, which is byte 14.
          const long bit = (static_cast<long>(x) * channels + c) * bitDepth;
          if (bitDepth == 16) {
            row[static_cast<std::size_t>(bit / 8)] = static_cast<unsigned char>(v >> 8);
            row[static_cast<std::size_t>(bit / 8 + 1)] = static_cast<unsigned char>(v & 0xFF);
          } else if (bitDepth == 8) {
            row[static_cast<std::size_t>(bit / 8)] = static_cast<unsigned char>(v);
          } else {
            // PNG packs small samples from the high bit down. At depth 2 in grey, pixel 5 starts
            // at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4. A value wider than the depth would
            // spill into its neighbours.
            row[static_cast<std::size_t>(bit / 8)] |= static_cast<unsigned char>(v << (8 - bitDepth - bit % 8));
          }
        }
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string jpeg(int width, int height, bool subsampled, bool progressive, int scans, bool flat, bool arithmetic) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The standard handler ends the process on a libjpeg error, so arguments have to be ones the
  // library accepts.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates one itself. The pointer and size are final after
  // jpeg_finish_compress, and the buffer is then the caller's to free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  // Asking for a number of scans switches to one grey component, and `subsampled` and
  // `progressive` no longer matter.
  const bool grey = scans > 0;
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so that is set before; they also reset the
  // arithmetic coding flag and the sampling factors, so those are set after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 92, TRUE);
  cinfo.arith_code = arithmetic ? TRUE : FALSE;
  if (!grey) {
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = subsampled ? 2 : 1;
  }
  // libjpeg keeps a pointer to this script, so it has to outlive the compression.
  std::vector<jpeg_scan_info> script;
  if (grey) {
    // DC in two steps, then each AC coefficient on its own in two steps.
    script.push_back({1, {0}, 0, 0, 0, 1});
    script.push_back({1, {0}, 0, 0, 1, 0});
    for (int k = 1; k < 64; ++k) script.push_back({1, {0}, k, k, 0, 1});
    // The two loops above leave 65 scans, the least a grey picture gets. A count of 100 adds 35
    // refinements, and 128 adds all 63.
    for (int k = 1; k < 64 && static_cast<int>(script.size()) < scans; ++k) script.push_back({1, {0}, k, k, 1, 0});
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
  } else if (progressive) {
    jpeg_simple_progression(&cinfo);
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    // A flat picture fills its row once, at y = 0, and sends that row again for the rest.
    for (int x = 0; x < width && !(flat && y > 0); ++x) {
      const std::uint32_t p = flat ? 0x808080FF : patternAt(x, y);
      if (grey) {
        row[static_cast<std::size_t>(x)] = static_cast<unsigned char>(p >> 24);
      } else {
        row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(p >> 24);
        row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(p >> 16);
        row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(p >> 8);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Copied out before the buffer is released; destroying the compressor does not free it.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

std::string withJpegSize(std::string bytes, int width, int height) {
  // Looks past the two-byte start marker for the first baseline, extended or progressive frame
  // header. Marker, length and precision take five bytes, then height comes before width, each
  // high byte first. Bytes without such a header return unchanged.
  for (std::size_t at = 2; at + 9 < bytes.size(); ++at) {
    const auto marker = static_cast<unsigned char>(bytes[at + 1]);
    if (static_cast<unsigned char>(bytes[at]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
      bytes[at + 5] = static_cast<char>(height >> 8), bytes[at + 6] = static_cast<char>(height & 0xFF);
      bytes[at + 7] = static_cast<char>(width >> 8), bytes[at + 8] = static_cast<char>(width & 0xFF);
      break;
    }
  }
  return bytes;
}

std::string withPngTextChunks(const std::string& bytes, int count, std::size_t inflatedBytes) {
  // libpng compresses one chunk of that much text into a 1x1 picture; its chunk is copied.
  std::string made;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::string text(inflatedBytes, 'k');
  char key[] = "Comment";
  png_text chunk{};
  chunk.compression = PNG_TEXT_COMPRESSION_zTXt;
  chunk.key = key;
  chunk.text = text.data();
  chunk.text_length = text.size();
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &made, pngWrite, pngFlush);
  png_set_IHDR(png, info, 1, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_text(png, info, &chunk, 1);
  png_write_info(png, info);
  unsigned char row[1] = {0};
  png_write_row(png, row);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  const std::size_t at = made.find("zTXt");
  // The first 33 bytes are the signature (8) and the whole IHDR chunk (4 + 4 + 13 + 4); the copies
  // go right behind them.
  if (at == std::string::npos || at < 4 || bytes.size() < 33) return {};
  const auto length = (std::uint32_t(static_cast<unsigned char>(made[at - 4])) << 24) |
                      (std::uint32_t(static_cast<unsigned char>(made[at - 3])) << 16) |
                      (std::uint32_t(static_cast<unsigned char>(made[at - 2])) << 8) | static_cast<unsigned char>(made[at - 1]);
  // A chunk is its length, type, data and checksum, so 12 bytes more than the length field says.
  // The checksum covers type and data but not the position, so copies stay valid wherever they
  // stand.
  const std::string one = made.substr(at - 4, 12 + std::size_t{length});
  std::string out = bytes.substr(0, 33);
  for (int i = 0; i < count; ++i) out += one;
  return out + bytes.substr(33);
}

// Unpacks the unit into single bits, copies those before the size, writes the new width and
// height, and packs the rest behind them. Working on bits is needed because the size fields vary
// in length.
std::string withHevcSpsSize(const std::string& nal, unsigned width, unsigned height) {
  std::vector<int> bits;
  int zeros = 0;
  for (std::size_t i = 2; i < nal.size(); ++i) {
    const auto byte = static_cast<unsigned char>(nal[i]);
    // After two zero bytes a 3 is only an escape, not data, so it is left out here and put back
    // where needed when packing.
    if (byte == 3 && zeros >= 2) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    for (int b = 7; b >= 0; --b) bits.push_back((byte >> b) & 1);
  }
  std::size_t at = 0;
  const auto read = [&](int n) {
    unsigned v = 0;
    for (int i = 0; i < n && at < bits.size(); ++i) v = (v << 1) | static_cast<unsigned>(bits[at++]);
    return v;
  };
  // Counts zeros up to the first 1, then reads that many bits more: 00101 has two zeros and then
  // 01, so 3 + 1 = 4.
  const auto readExpGolomb = [&] {
    int leading = 0;
    while (at < bits.size() && bits[at++] == 0) ++leading;
    return (1u << leading) - 1 + read(leading);
  };
  read(4);
  // With sub-layers, the part skipped below would no longer have its fixed length of 96 bits.
  if (read(3) != 0) return {};
  read(1);
  at += 96;
  readExpGolomb();
  // Chroma format 3 (4:4:4) is followed by one flag more, which has to be passed to reach the
  // width.
  if (readExpGolomb() == 3) read(1);
  const std::size_t start = at;
  readExpGolomb();
  readExpGolomb();
  std::vector<int> out(bits.begin(), bits.begin() + static_cast<long>(start));
  for (unsigned v : {width, height}) {
    // 1920 is coded as 1921, an 11-bit number, behind ten zeros: 21 bits in all.
    const unsigned coded = v + 1;
    int length = 0;
    while ((coded >> length) > 1) ++length;
    for (int i = 0; i < length; ++i) out.push_back(0);
    for (int b = length; b >= 0; --b) out.push_back(static_cast<int>((coded >> b) & 1));
  }
  out.insert(out.end(), bits.begin() + static_cast<long>(at), bits.end());
  while (out.size() % 8) out.push_back(0);
  std::string result = nal.substr(0, 2);
  zeros = 0;
  for (std::size_t i = 0; i < out.size(); i += 8) {
    unsigned byte = 0;
    for (int b = 0; b < 8; ++b) byte = (byte << 1) | static_cast<unsigned>(out[i + static_cast<std::size_t>(b)]);
    // Puts the escape back: 00 00 01 would look like a start code, so it is written as 00 00 03
    // 01.
    if (zeros >= 2 && byte <= 3) {
      result += '\x03';
      zeros = 0;
    }
    result += static_cast<char>(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return result;
}

#if defined(__SANITIZE_ADDRESS__)
namespace {
std::atomic<bool> counting{false};
std::atomic<std::int64_t> liveBytes{0}, peakBytes{0};

void countMalloc(const volatile void*, std::size_t size) {
  if (!counting.load(std::memory_order_relaxed)) return;
  const std::int64_t now = liveBytes.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
  std::int64_t peak = peakBytes.load();
  // A failed exchange loads the peak another thread has set, so the loop ends once either value is
  // stored.
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

// Blocks that were live before the count began are subtracted too when freed, so the live count
// can fall below zero. The hook gets no size and asks the sanitizer for it.
void countFree(const volatile void* p) {
  if (!counting.load(std::memory_order_relaxed) || !p) return;
  liveBytes.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)));
}
}  // namespace

std::optional<std::uint64_t> heapPeakDuring(const std::function<void()>& work) {
  // The hooks are installed once per process and stay; `counting` decides whether they count. The
  // counters are shared by all threads, so two measurements must not overlap.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(countMalloc, countFree) != 0;
  if (!installed) {
    work();
    return std::nullopt;
  }
  liveBytes = 0;
  peakBytes = 0;
  counting = true;
  work();
  counting = false;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, peakBytes.load()));
}
#else
std::optional<std::uint64_t> heapPeakDuring(const std::function<void()>& work) {
  work();
  return std::nullopt;
}
#endif

std::string withPngSize(std::string bytes, int width, int height) {
  // The signature (8 bytes), then IHDR: length, type, width and height, the rest, its CRC.
  if (bytes.size() < 33) return bytes;
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  put(16, static_cast<std::uint32_t>(width));
  put(20, static_cast<std::uint32_t>(height));
  std::uint32_t crc = 0xFFFFFFFFu;
  // The checksum covers the chunk's type and data, bytes 12 to 28, and is the usual CRC-32 taken
  // bit by bit. A decoder that checks it would otherwise refuse the header before looking at the
  // size.
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put(29, ~crc);
  return bytes;
}

std::string webp(int width, int height, bool alpha, bool flat) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = flat ? 0x808080FF : patternAt(x, y);
      std::uint8_t* d = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      d[0] = static_cast<std::uint8_t>(p >> 24), d[1] = static_cast<std::uint8_t>(p >> 16);
      // Alpha is 2y + x, wrapped at 256: 50 at (10, 20). One row moves it by 2 and one column by
      // 1, so the two shifts can be told apart.
      d[2] = static_cast<std::uint8_t>(p >> 8), d[3] = alpha ? static_cast<std::uint8_t>(y * 2 + x) : 255;
    }
  }
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return {};
  config.quality = 90;
  config.method = flat ? 0 : 4;
  // Hands the encoder YUV samples, as its lossy coding uses them.
  picture.use_argb = 0;
  picture.width = width;
  picture.height = height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  std::string bytes;
  // If either step fails the result stays empty; the picture and the writer are released in both
  // cases.
  if (WebPPictureImportRGBA(&picture, rgba.data(), width * 4) && WebPEncode(&config, &picture)) {
    bytes.assign(reinterpret_cast<const char*>(writer.mem), writer.size);
  }
  WebPPictureFree(&picture);
  WebPMemoryWriterClear(&writer);
  return bytes;
}

std::string withWebpSize(std::string bytes, int width, int height) {
  const auto put24 = [&](std::size_t at, unsigned v) {
    bytes[at] = static_cast<char>(v & 0xFF), bytes[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    bytes[at + 2] = static_cast<char>((v >> 16) & 0xFF);
  };
  // The extended header holds each side less one in 24 bits: 300 is stored as 299, 2B 01 00. At
  // least 12 bytes are required, as compare throws beyond the end.
  if (bytes.compare(12, 4, "VP8X") == 0) {
    put24(24, static_cast<unsigned>(width - 1));
    put24(27, static_cast<unsigned>(height - 1));
  }
  // The trailing space keeps the search from stopping at "VP8X". A file with both headers gets
  // both changed, so canvas and frame claim the same size.
  const std::size_t vp8 = bytes.find("VP8 ");
  if (vp8 != std::string::npos && vp8 + 8 + 10 <= bytes.size()) {
    const std::size_t at = vp8 + 8 + 6;  // after the frame tag and the start code
    // Fourteen bits hold a side, so 16383 is the largest; the mask clears the two scaling bits
    // above them.
    bytes[at] = static_cast<char>(width & 0xFF), bytes[at + 1] = static_cast<char>((width >> 8) & 0x3F);
    bytes[at + 2] = static_cast<char>(height & 0xFF), bytes[at + 3] = static_cast<char>((height >> 8) & 0x3F);
  }
  return bytes;
}

}  // namespace imagetest
