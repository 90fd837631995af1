#include "platform/net/ImageDecoder.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <libheif/heif.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace net {
namespace {

constexpr const char* kDomain = "net.image";

foundation::Error imageError(ImageErrorCode code, std::string message) {
  return {kDomain, static_cast<int>(code), std::move(message)};
}

std::string sizeText(long width, long height) { return std::to_string(width) + "x" + std::to_string(height); }
std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

// The side and pixel limits of a canvas, a frame or an output (`what` names which).
std::optional<foundation::Error> checkSize(const std::string& what, long width, long height) {
  if (width <= 0 || height <= 0) return imageError(ImageErrorCode::corrupt, what + " has no pixels");
  if (width > kMaxImageSide || height > kMaxImageSide) {
    return imageError(ImageErrorCode::tooLarge, what + " " + sizeText(width, height) + " is beyond the side limit of " +
                                                    std::to_string(kMaxImageSide) + " pixels");
  }
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels) {
    return imageError(ImageErrorCode::tooLarge, what + " " + sizeText(width, height) + " is beyond the limit of " +
                                                    std::to_string(kMaxImagePixels / 1000000) + " megapixels");
  }
  return std::nullopt;
}

// The work limit: `pixels` decoded from the file so far, the next part included (an
// animation's own limit, when smaller, is named as such).
std::optional<foundation::Error> checkWork(const std::string& what, std::uint64_t pixels,
                                           std::uint64_t limit = kMaxSourcePixels) {
  if (pixels <= limit) return std::nullopt;
  return imageError(ImageErrorCode::tooLarge, what + " needs " + std::to_string((pixels + 999999) / 1000000) +
                                                  " megapixels decoded, beyond the " +
                                                  (limit < kMaxSourcePixels ? "animation " : "") + "limit of " +
                                                  std::to_string(limit / 1000000) + " per picture");
}

// The memory bound of the decode this thread runs under a budget (decodeImage's), and what
// it holds of its pool.
struct MemoryScope {
  std::uint64_t limit = kMaxDecodeBytes;
  DecodeMemoryPool* pool = nullptr;
  std::uint64_t held = 0;
};
thread_local MemoryScope* currentMemoryScope = nullptr;

// The memory limit: the output and the decoder's working memory together. Within a
// budget's decode, its own bound applies, and what passes is reserved from its pool.
std::optional<foundation::Error> checkMemory(const std::string& what, std::uint64_t bytes,
                                             std::uint64_t limit = kMaxDecodeBytes) {
  MemoryScope* scope = currentMemoryScope;
  const bool forUse = scope && limit == kMaxDecodeBytes && scope->limit < limit;
  if (forUse) limit = scope->limit;
  if (bytes > limit) {
    return imageError(ImageErrorCode::tooLarge, what + " needs " + megabytes(bytes) + " to decode, beyond the " +
                                                    (limit < kMaxDecodeBytes && !forUse ? "animation " : "") + "limit of " +
                                                    megabytes(limit) + (forUse ? " for this use" : ""));
  }
  if (scope && scope->pool && bytes > scope->held) {
    scope->pool->reserve(bytes - scope->held, scope->held == 0);
    scope->held = bytes;
  }
  return std::nullopt;
}

// Installs a budget's memory bound for the decode on this thread (an inner decode without
// one keeps it), and gives back what the decode reserved when it ends.
class MemoryScopeGuard {
 public:
  explicit MemoryScopeGuard(const DecodeBudget& budget) {
    if (budget.memoryBytes >= kMaxDecodeBytes && !budget.pool) return;
    scope_.limit = std::min(budget.memoryBytes, kMaxDecodeBytes);
    if (budget.pool) scope_.limit = std::min(scope_.limit, budget.pool->total);
    scope_.pool = budget.pool;
    saved_ = currentMemoryScope;
    currentMemoryScope = &scope_;
    installed_ = true;
  }
  ~MemoryScopeGuard() {
    if (!installed_) return;
    if (scope_.pool && scope_.held) scope_.pool->release(scope_.held);
    currentMemoryScope = saved_;
  }
  MemoryScopeGuard(const MemoryScopeGuard&) = delete;
  MemoryScopeGuard& operator=(const MemoryScopeGuard&) = delete;

 private:
  MemoryScope scope_;
  MemoryScope* saved_ = nullptr;
  bool installed_ = false;
};

std::uint64_t area(long width, long height) {
  return static_cast<std::uint64_t>(std::max(0L, width)) * static_cast<std::uint64_t>(std::max(0L, height));
}

// Sizes `pixels` to `count` zeroed elements. A large buffer is first advised to the kernel as
// one to back with huge pages where it can: its first touch then faults once every 2 MB
// instead of every 4 KB, which is most of a large decode's time where faults are dear (a
// virtual machine whose page tables the host keeps).
template <typename T>
void sizePixels(std::vector<T>& pixels, std::size_t count) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  pixels.clear();
  pixels.reserve(count);
  const auto start = reinterpret_cast<std::uintptr_t>(pixels.data());
  const auto from = (start + kHuge - 1) & ~(kHuge - 1), to = (start + count * sizeof(T)) & ~(kHuge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  pixels.resize(count);
}

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// The rectangle of a w x h picture that `o` asks for, at the reduced scale m/8 and clipped;
// false when nothing of it lies inside.
bool stillRegion(const StillOptions& o, long w, long h, int m, long* x0, long* y0, long* x1, long* y1) {
  if (o.regionWidth > 0 && o.regionHeight > 0) {
    *x0 = std::clamp<long>(static_cast<long>(std::floor(o.regionX * m / 8.0)), 0, w);
    *y0 = std::clamp<long>(static_cast<long>(std::floor(o.regionY * m / 8.0)), 0, h);
    *x1 = std::clamp<long>(static_cast<long>(std::ceil((static_cast<double>(o.regionX) + o.regionWidth) * m / 8.0)), 0, w);
    *y1 = std::clamp<long>(static_cast<long>(std::ceil((static_cast<double>(o.regionY) + o.regionHeight) * m / 8.0)), 0, h);
  } else {
    *x0 = 0, *y0 = 0, *x1 = w, *y1 = h;
  }
  return *x1 > *x0 && *y1 > *y0;
}

// --- PNG -------------------------------------------------------------------------------
// Read row by row (an interlaced picture pass by pass), only the asked rectangle kept and
// reduced to scaleEighths / 8 by averaging (premultiplied, so that clear pixels lend no
// colour): memory in proportion to what is asked for, whatever the picture's size. Samples
// of 16 bits keep their upper 8, as stored, at every scale.

struct PngSource {
  std::string_view bytes;
  std::size_t at = 0;
};

void pngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->bytes.size() - source->at) png_error(png, "the data ends early");
  std::memcpy(out, source->bytes.data() + source->at, length);
  source->at += length;
}

void pngFail(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message ? message : "corrupt data";
  png_longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

// One output pixel from premultiplied sums over n source pixels.
inline void averagedPixel(std::uint8_t* dst, const std::uint32_t* s, std::uint32_t n) {
  n = std::max<std::uint32_t>(n, 1);
  dst[3] = static_cast<std::uint8_t>((s[3] + n / 2) / n);
  for (int k = 0; k < 3; ++k) {
    dst[k] = s[3] == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (s[k] + s[3] / 2) / s[3]));
  }
}

// A source pixel kept as it is: what averagedPixel gives for one pixel.
inline void copiedPixel(std::uint8_t* dst, const std::uint8_t* p) {
  if (p[3] == 0) {
    dst[0] = dst[1] = dst[2] = dst[3] = 0;
  } else {
    std::memcpy(dst, p, 4);
  }
}

// Every ancillary chunk but tRNS (the only one the pixels need) is stepped over unread:
// libpng would otherwise inflate each compressed text or profile chunk (up to 8 MB each,
// hundreds of them) before the header's bounds are even checked. What is still kept of a
// chunk is bounded in size and count besides.
void ignorePngAncillaryChunks(png_structp png) {
  static const png_byte kIgnored[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0"
                                     "sRGB\0tEXt\0tIME\0zTXt\0";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnored, static_cast<int>(sizeof kIgnored / 5));
  png_set_chunk_cache_max(png, kMaxPngKeptChunks);
  png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
}

foundation::Result<DecodedImage> decodePngRows(std::string_view bytes, const StillOptions& o) {
  // Everything the error jump must free or keep is made before setjmp: the jump skips the
  // destructors of what is made after it.
  std::string message;
  PngSource source{bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, pngFail, pngWarn);
  if (!png) return imageError(ImageErrorCode::unknown, "PNG: no decoder");
  png_infop info = png_create_info_struct(png);
  DecodedImage out;
  out.format = "png";
  ImageFrame frame;
  std::vector<std::uint8_t> row;
  std::vector<std::uint32_t> sums;  // r*a, g*a, b*a, a per output pixel: of one row, or all when interlaced
  std::vector<std::uint32_t> counts;
  std::vector<long> columnStart;
  std::vector<std::uint32_t> columnBin;
  std::vector<std::uint32_t> rowCount;
  std::optional<foundation::Error> refusal;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return imageError(ImageErrorCode::corrupt, "PNG: " + (message.empty() ? std::string("corrupt data") : message));
  }
  png_set_read_fn(png, &source, pngReadFromMemory);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  ignorePngAncillaryChunks(png);
  png_read_info(png, info);
  const long w = static_cast<long>(png_get_image_width(png, info)), h = static_cast<long>(png_get_image_height(png, info));
  const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
  const int m = std::clamp(o.scaleEighths, 1, 8);
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!stillRegion(o, w, h, 8, &x0, &y0, &x1, &y1)) {
    refusal = imageError(ImageErrorCode::corrupt, "the rectangle lies outside the picture");
  }
  const long cw = x1 - x0, ch = y1 - y0;
  const long ow = std::max(1L, (cw * m + 7) / 8), oh = std::max(1L, (ch * m + 7) / 8);
  const bool reduced = ow != cw || oh != ch;
  if (!refusal) refusal = checkSize("PNG: a " + sizeText(w, h) + " picture read at", ow, oh);
  // Every row down to the rectangle's last is read; an interlaced picture's passes cover all.
  // Inflating counts too: a picture of more than four bytes a pixel (16-bit samples) counts
  // a pixel for every four bytes.
  if (!refusal) {
    const std::uint64_t rows = static_cast<std::uint64_t>(interlaced ? h : y1);
    const std::uint64_t raw = static_cast<std::uint64_t>(png_get_rowbytes(png, info)) * rows;
    refusal = checkWork("PNG: a " + sizeText(w, h) + " picture", std::max(area(w, static_cast<long>(rows)), raw / 4));
    if (!refusal && raw > kMaxPngRowBytes) {
      refusal = imageError(ImageErrorCode::tooLarge, "PNG: a " + sizeText(w, h) + " picture needs " +
                                                         std::to_string((raw + 999999) / 1000000) +
                                                         " MB of rows inflated, beyond the limit of " +
                                                         std::to_string(kMaxPngRowBytes / 1000000) + " MB");
    }
  }
  if (!refusal) {
    const std::uint64_t working = area(w, 1) * 4 + (interlaced && reduced ? area(ow, oh) * 16 : area(ow, 1) * 16);
    refusal = checkMemory("PNG: a " + sizeText(w, h) + " picture", area(ow, oh) * 4 + working);
  }
  if (refusal) {
    png_destroy_read_struct(&png, &info, nullptr);
    return *refusal;
  }
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) png_error(png, "unexpected row layout");
  out.width = static_cast<int>(ow);
  out.height = static_cast<int>(oh);
  sizePixels(frame.rgba, static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh) * 4);
  row.resize(static_cast<std::size_t>(w) * 4);
  columnStart.resize(static_cast<std::size_t>(ow) + 1);
  for (long ox = 0; ox <= ow; ++ox) columnStart[static_cast<std::size_t>(ox)] = x0 + ox * cw / ow;
  const auto outputRow = [&](long y) { return (y - y0) * oh / ch; };
  if (!interlaced) {
    sums.assign(static_cast<std::size_t>(ow) * 4, 0);
    counts.assign(static_cast<std::size_t>(ow), 0);
    long oy = 0;
    const auto flush = [&] {
      std::uint8_t* dst = frame.rgba.data() + static_cast<std::size_t>(oy) * static_cast<std::size_t>(ow) * 4;
      for (std::size_t i = 0; i < counts.size(); ++i) averagedPixel(dst + i * 4, &sums[i * 4], counts[i]);
      std::fill(sums.begin(), sums.end(), 0);
      std::fill(counts.begin(), counts.end(), 0);
    };
    for (long y = 0; y < y1; ++y) {
      png_read_row(png, row.data(), nullptr);
      if (y < y0) continue;
      if (!reduced) {
        std::uint8_t* dst = frame.rgba.data() + static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(ow) * 4;
        for (long x = x0; x < x1; ++x) copiedPixel(dst + (x - x0) * 4, &row[static_cast<std::size_t>(x) * 4]);
        continue;
      }
      const long target = outputRow(y);
      while (oy < target) {
        flush();
        ++oy;
      }
      for (long ox = 0; ox < ow; ++ox) {
        std::uint32_t* s = &sums[static_cast<std::size_t>(ox) * 4];
        const long from = columnStart[static_cast<std::size_t>(ox)], to = columnStart[static_cast<std::size_t>(ox) + 1];
        for (long x = from; x < to; ++x) {
          const std::uint8_t* p = &row[static_cast<std::size_t>(x) * 4];
          s[0] += p[0] * p[3];
          s[1] += p[1] * p[3];
          s[2] += p[2] * p[3];
          s[3] += p[3];
        }
        counts[static_cast<std::size_t>(ox)] += static_cast<std::uint32_t>(to - from);
      }
    }
    if (reduced) flush();
  } else {
    // Adam7: seven passes, each a reduced picture whose pixels land at known places; each
    // goes straight to its output pixel (or into its sums when reduced).
    if (reduced) {
      sizePixels(sums, static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh) * 4);
      columnBin.resize(static_cast<std::size_t>(cw));
      for (long ox = 0; ox < ow; ++ox) {
        for (long x = columnStart[static_cast<std::size_t>(ox)]; x < columnStart[static_cast<std::size_t>(ox) + 1]; ++x) {
          columnBin[static_cast<std::size_t>(x - x0)] = static_cast<std::uint32_t>(ox);
        }
      }
      rowCount.assign(static_cast<std::size_t>(oh), 0);
      for (long y = y0; y < y1; ++y) ++rowCount[static_cast<std::size_t>(outputRow(y))];
    }
    for (int pass = 0; pass < 7; ++pass) {
      const long pw = static_cast<long>(PNG_PASS_COLS(static_cast<png_uint_32>(w), pass));
      const long ph = static_cast<long>(PNG_PASS_ROWS(static_cast<png_uint_32>(h), pass));
      if (pw == 0 || ph == 0) continue;
      for (long r = 0; r < ph; ++r) {
        png_read_row(png, row.data(), nullptr);
        const long y = static_cast<long>(PNG_ROW_FROM_PASS_ROW(static_cast<png_uint_32>(r), pass));
        if (y < y0 || y >= y1) continue;
        const long oy = outputRow(y);
        for (long c = 0; c < pw; ++c) {
          const long x = static_cast<long>(PNG_COL_FROM_PASS_COL(static_cast<png_uint_32>(c), pass));
          if (x < x0 || x >= x1) continue;
          const std::uint8_t* p = &row[static_cast<std::size_t>(c) * 4];
          if (!reduced) {
            copiedPixel(frame.rgba.data() + (static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(ow) +
                                             static_cast<std::size_t>(x - x0)) * 4, p);
            continue;
          }
          std::uint32_t* s = &sums[(static_cast<std::size_t>(oy) * static_cast<std::size_t>(ow) +
                                    columnBin[static_cast<std::size_t>(x - x0)]) * 4];
          s[0] += p[0] * p[3];
          s[1] += p[1] * p[3];
          s[2] += p[2] * p[3];
          s[3] += p[3];
        }
      }
    }
    if (reduced) {
      for (long oy = 0; oy < oh; ++oy) {
        for (long ox = 0; ox < ow; ++ox) {
          const std::size_t i = static_cast<std::size_t>(oy) * static_cast<std::size_t>(ow) + static_cast<std::size_t>(ox);
          const auto columns = static_cast<std::uint32_t>(columnStart[static_cast<std::size_t>(ox) + 1] -
                                                          columnStart[static_cast<std::size_t>(ox)]);
          averagedPixel(frame.rgba.data() + i * 4, &sums[i * 4], columns * rowCount[static_cast<std::size_t>(oy)]);
        }
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  out.frames.push_back(std::move(frame));
  return out;
}

// --- JPEG ------------------------------------------------------------------------------

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {0};
  bool truncated = false;
  bool beyondBound = false;  // `message` names the bound
  // Blocks read so far, summed over the scans begun, and the last scan counted.
  std::uint64_t blockReads = 0;
  int countedScan = 0;
};

void jpegFail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void jpegMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  // A warning about premature end of data means the picture is incomplete.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

// The blocks a scan coding `comp` reads: all of the component's, to whole MCUs.
std::uint64_t jpegComponentBlocks(const jpeg_component_info& comp) {
  const auto roundUp = [](std::uint64_t n, std::uint64_t k) { return k == 0 ? n : (n + k - 1) / k * k; };
  return roundUp(comp.width_in_blocks, static_cast<std::uint64_t>(comp.h_samp_factor)) *
         roundUp(comp.height_in_blocks, static_cast<std::uint64_t>(comp.v_samp_factor));
}

std::string jpegReadsText(std::uint64_t reads) {
  return "needs " + std::to_string((reads + 999999) / 1000000) + " million coefficient blocks read over its scans, beyond the limit of " +
         std::to_string(kMaxJpegBlockReads / 1000000) + " million";
}

// Called before each step of the decoding, a new scan's first among them: the scans and the
// blocks they read are counted as libjpeg meets them, so that no file reads more than its
// scan headers announced (see planJpegScans).
void jpegProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  if (d->input_scan_number == err->countedScan) return;
  err->countedScan = d->input_scan_number;
  for (int i = 0; i < d->comps_in_scan; ++i) {
    if (d->cur_comp_info[i]) err->blockReads += jpegComponentBlocks(*d->cur_comp_info[i]);
  }
  if (d->input_scan_number > kMaxJpegScans) {
    std::snprintf(err->message, sizeof err->message, "the picture has more than %d scans, beyond the limit", kMaxJpegScans);
  } else if (err->blockReads > kMaxJpegBlockReads) {
    std::snprintf(err->message, sizeof err->message, "the picture %s", jpegReadsText(err->blockReads).c_str());
  } else {
    return;
  }
  err->beyondBound = true;
  std::longjmp(err->jump, 1);
}

// A JPEG's scans and the blocks they read, summed over them, from its markers alone: each
// scan header names its components, and the coded data after it is stepped over, not
// decoded, up to the next marker (a restart marker or a stuffed byte is part of the data).
// Stops where the markers stop making sense; the decoder then reports what it finds there.
struct JpegScanPlan {
  int scans = 0;
  std::uint64_t blockReads = 0;
};

JpegScanPlan planJpegScans(std::string_view bytes, const jpeg_decompress_struct& cinfo) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  JpegScanPlan plan;
  std::size_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) {
      ++at;
      continue;
    }
    const unsigned marker = p[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD9) break;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::size_t length = (static_cast<std::size_t>(p[at + 2]) << 8) | p[at + 3];
    if (length < 2 || at + 2 + length > n) break;
    if (marker == 0xDA && length >= 3) {
      ++plan.scans;
      const std::size_t count = p[at + 4];
      for (std::size_t i = 0; i < count && 3 + 2 * i < length; ++i) {
        const int id = p[at + 5 + 2 * i];
        for (int c = 0; c < cinfo.num_components; ++c) {
          if (cinfo.comp_info[c].component_id == id) {
            plan.blockReads += jpegComponentBlocks(cinfo.comp_info[c]);
            break;
          }
        }
      }
      at += 2 + length;
      while (at + 1 < n && !(p[at] == 0xFF && p[at + 1] != 0 && !(p[at + 1] >= 0xD0 && p[at + 1] <= 0xD7))) ++at;
      continue;
    }
    at += 2 + length;
  }
  return plan;
}

// The bytes libjpeg keeps for a picture of several scans: every coefficient of every block.
std::uint64_t jpegCoefficientBytes(const jpeg_decompress_struct& cinfo) {
  std::uint64_t total = 0;
  for (int c = 0; c < cinfo.num_components; ++c) total += jpegComponentBlocks(cinfo.comp_info[c]) * DCTSIZE2 * sizeof(JCOEF);
  return total;
}

// The whole-picture coefficient arrays of a JPEG of several scans, kept here in place of
// libjpeg's own: made through sizePixels, so that touching them first costs as little as the
// output does (they are as large as it or larger). Installed into a decompressor's memory
// manager, whose other methods stay the library's; the arrays live as long as this does.
class JpegCoefficientStore {
 public:
  void install(jpeg_decompress_struct& cinfo) {
    cinfo.client_data = this;
    libraryRealize_ = cinfo.mem->realize_virt_arrays;
    cinfo.mem->request_virt_barray = request;
    cinfo.mem->realize_virt_arrays = realize;
    cinfo.mem->access_virt_barray = access;
  }

 private:
  struct Array {
    JDIMENSION blocksPerRow = 0, rowCount = 0;
    std::vector<std::uint8_t> blocks;  // rowCount rows of blocksPerRow JBLOCKs
    std::vector<JBLOCKROW> rows;
  };

  static JpegCoefficientStore& of(j_common_ptr cinfo) { return *static_cast<JpegCoefficientStore*>(cinfo->client_data); }

  static jvirt_barray_ptr request(j_common_ptr cinfo, int, boolean, JDIMENSION blocksPerRow, JDIMENSION rowCount, JDIMENSION) {
    Array* array = nullptr;
    try {
      array = of(cinfo).arrays_.emplace_back(std::make_unique<Array>()).get();
    } catch (const std::bad_alloc&) {
    }
    if (!array) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    array->blocksPerRow = blocksPerRow;
    array->rowCount = rowCount;
    return reinterpret_cast<jvirt_barray_ptr>(array);
  }

  static void realize(j_common_ptr cinfo) {
    auto& store = of(cinfo);
    store.libraryRealize_(cinfo);
    bool made = true;
    try {
      for (auto& array : store.arrays_) {
        if (!array->rows.empty()) continue;
        const std::size_t rowBytes = static_cast<std::size_t>(array->blocksPerRow) * sizeof(JBLOCK);
        sizePixels(array->blocks, rowBytes * array->rowCount);
        array->rows.resize(array->rowCount);
        for (JDIMENSION r = 0; r < array->rowCount; ++r) {
          array->rows[r] = reinterpret_cast<JBLOCKROW>(array->blocks.data() + rowBytes * r);
        }
      }
    } catch (const std::bad_alloc&) {
      made = false;
    }
    if (!made) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  }

  static JBLOCKARRAY access(j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION startRow, JDIMENSION rowCount, boolean) {
    auto* array = reinterpret_cast<Array*>(handle);
    if (startRow > array->rows.size() || rowCount > array->rows.size() - startRow) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    return array->rows.data() + startRow;
  }

  void (*libraryRealize_)(j_common_ptr) = nullptr;
  std::vector<std::unique_ptr<Array>> arrays_;
};

// Converts one CMYK row (as libjpeg gives it) to RGBA in place.
void cmykToRgba(std::uint8_t* row, std::size_t width, bool inverted) {
  for (std::size_t x = 0; x < width; ++x) {
    std::uint8_t* p = row + x * 4;
    int c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    p[0] = static_cast<std::uint8_t>(c * k / 255);
    p[1] = static_cast<std::uint8_t>(m * k / 255);
    p[2] = static_cast<std::uint8_t>(y * k / 255);
    p[3] = 255;
  }
}

// Columns decoded on each side of an asked rectangle beyond it: the chroma upsampler treats
// the decoded span's edges as the picture's, so the rectangle's own edge columns come out
// as in the whole decode only with a neighbour decoded (an iMCU is at most 32 pixels wide).
constexpr long kJpegCropMargin = 32;

foundation::Result<DecodedImage> decodeJpegStill(std::string_view bytes, const StillOptions& o) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegMessage;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = jpegProgress;
  // Made before setjmp: the library's error exit jumps back over everything made after it,
  // which would never be destroyed (a corrupt picture would leak its whole pixel buffer).
  DecodedImage out;
  out.format = "jpeg";
  ImageFrame frame;
  std::vector<std::uint8_t> row;
  std::optional<foundation::Error> refusal;
  std::string name;
  JpegCoefficientStore coefficients;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (err.beyondBound) return imageError(ImageErrorCode::tooLarge, std::string("JPEG: ") + err.message);
    return imageError(ImageErrorCode::corrupt, std::string("JPEG: ") + err.message);
  }
  jpeg_create_decompress(&cinfo);
  coefficients.install(cinfo);
  cinfo.progress = &progress;
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxDecodeBytes);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const int m = std::clamp(o.scaleEighths, 1, 8);
  cinfo.scale_num = static_cast<unsigned>(m);
  cinfo.scale_denom = 8;
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_calc_output_dimensions(&cinfo);
  name = "JPEG: a " + sizeText(cinfo.image_width, cinfo.image_height) + " picture";
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!stillRegion(o, cinfo.output_width, cinfo.output_height, m, &x0, &y0, &x1, &y1)) {
    refusal = imageError(ImageErrorCode::corrupt, "the rectangle lies outside the picture");
  }
  if (!refusal) refusal = checkSize(name + " read at", x1 - x0, y1 - y0);
  if (!refusal) refusal = checkWork(name, area(cinfo.image_width, cinfo.image_height));
  if (!refusal && cinfo.arith_code && bytes.size() > kMaxArithmeticJpegBytes) {
    refusal = imageError(ImageErrorCode::tooLarge, "JPEG: " + std::to_string(bytes.size() / 1024) +
                                                       " KB arithmetic-coded, beyond the limit of " +
                                                       std::to_string(kMaxArithmeticJpegBytes / 1024) + " KB");
  }
  if (!refusal) {
    const JpegScanPlan plan = planJpegScans(bytes, cinfo);
    if (plan.scans > kMaxJpegScans) {
      refusal = imageError(ImageErrorCode::tooLarge,
                           "JPEG: the picture has more than " + std::to_string(kMaxJpegScans) + " scans, beyond the limit");
    } else if (plan.blockReads > kMaxJpegBlockReads) {
      refusal = imageError(ImageErrorCode::tooLarge, name + " " + jpegReadsText(plan.blockReads));
    }
  }
  if (!refusal) {
    // A picture of several scans is held whole as coefficients while its scans are read.
    const std::uint64_t coefficients = jpeg_has_multiple_scans(&cinfo) ? jpegCoefficientBytes(cinfo) : 0;
    refusal = checkMemory(name + (coefficients ? " (progressive)" : ""),
                          area(x1 - x0, y1 - y0) * 4 + area(cinfo.output_width, 1) * 4 + coefficients);
  }
  if (refusal) {
    jpeg_destroy_decompress(&cinfo);
    return *refusal;
  }
  jpeg_start_decompress(&cinfo);
  const long decodedWidth = static_cast<long>(cinfo.output_width);
  JDIMENSION cropX = static_cast<JDIMENSION>(std::max(0L, x0 - kJpegCropMargin));
  JDIMENSION cropWidth = static_cast<JDIMENSION>(std::min(decodedWidth, x1 + kJpegCropMargin) - static_cast<long>(cropX));
  if (cropWidth < cinfo.output_width) jpeg_crop_scanline(&cinfo, &cropX, &cropWidth);
  out.width = static_cast<int>(x1 - x0);
  out.height = static_cast<int>(y1 - y0);
  const std::size_t outStride = static_cast<std::size_t>(out.width) * 4;
  sizePixels(frame.rgba, outStride * static_cast<std::size_t>(out.height));
  row.resize(static_cast<std::size_t>(cinfo.output_width) * 4);
  if (y0 > 0) jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(y0));
  const std::size_t skip = static_cast<std::size_t>(x0 - static_cast<long>(cropX)) * 4;
  for (long y = y0; y < y1; ++y) {
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    if (cmyk) cmykToRgba(row.data(), cinfo.output_width, cinfo.saw_Adobe_marker);
    std::memcpy(frame.rgba.data() + static_cast<std::size_t>(y - y0) * outStride, row.data() + skip, outStride);
  }
  // Read to its end when every row was asked for, so that what follows the rows is checked too.
  if (cinfo.output_scanline == cinfo.output_height) {
    jpeg_finish_decompress(&cinfo);
  } else {
    jpeg_abort_decompress(&cinfo);
  }
  const bool truncated = err.truncated;
  jpeg_destroy_decompress(&cinfo);
  if (truncated) return imageError(ImageErrorCode::corrupt, "JPEG: the data ends early");
  out.frames.push_back(std::move(frame));
  return out;
}

// --- GIF -------------------------------------------------------------------------------
// Read record by record: each frame's descriptor is checked against the limits before any
// of its pixels is decoded, its lines are decoded one at a time into one line's buffer and
// painted clipped to the canvas, and the first-frame reader stops at the canvas's last row.

struct GifSource {
  std::string_view bytes;
  std::size_t offset = 0;
};

int gifRead(GifFileType* gif, GifByteType* buffer, int length) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), src->bytes.size() - src->offset);
  std::memcpy(buffer, src->bytes.data() + src->offset, n);
  src->offset += n;
  return static_cast<int>(n);
}

// giflib's text for an error code; it has none for codes it does not know.
std::string gifErrorText(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "error " + std::to_string(code);
}

// A GIF's frames as its blocks describe them, found by stepping over the blocks without
// decoding any: their number and the pixels and memory decoding them would take are checked
// before the first is decoded. Stops at the trailer or where the blocks stop making sense
// (the decoder then reports what it finds there).
struct GifFramePlan {
  long left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
};

std::vector<GifFramePlan> planGif(std::string_view bytes) {
  std::vector<GifFramePlan> frames;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n < 13) return frames;
  std::size_t at = 13;
  if (p[10] & 0x80) at += 3u << ((p[10] & 7) + 1);
  const auto skipSubBlocks = [&]() {
    while (at < n && p[at] != 0) at += 1u + p[at];
    ++at;
    return at <= n;
  };
  while (at < n && frames.size() <= static_cast<std::size_t>(kMaxFrames)) {
    if (p[at] == 0x21) {
      at += 2;
      if (!skipSubBlocks()) break;
    } else if (p[at] == 0x2C) {
      if (at + 11 > n) break;
      const auto u16 = [&](std::size_t i) { return static_cast<long>(p[i] | (p[i + 1] << 8)); };
      frames.push_back({u16(at + 1), u16(at + 3), u16(at + 5), u16(at + 7), (p[at + 9] & 0x40) != 0});
      const unsigned packed = p[at + 9];
      at += 10;
      if (packed & 0x80) at += 3u << ((packed & 7) + 1);
      at += 1;  // the LZW code size
      if (at > n || !skipSubBlocks()) break;
    } else {
      break;
    }
  }
  return frames;
}

// What readGif reads: every frame within an animation's bounds, or the first frame alone,
// painted only within a rectangle of the canvas (`region`, clipped; empty: all of it).
// The sides each of `frames` frames of w x h keeps so that all of them hold at most `kept`
// pixels (0: no bound); the frame's own sides when they fit.
std::pair<int, int> keptFrameSides(long w, long h, std::size_t frames, std::uint64_t kept) {
  const std::uint64_t all = area(w, h) * frames;
  if (kept == 0 || all <= kept || w <= 0 || h <= 0) return {static_cast<int>(w), static_cast<int>(h)};
  const double k = std::sqrt(double(kept) / double(all));
  return {std::max(1, static_cast<int>(double(w) * k)), std::max(1, static_cast<int>(double(h) * k))};
}

// A w x h RGBA picture reduced to dw x dh: each pixel the mean of the block of source pixels
// it covers, weighted by their alpha so that transparent pixels lend no colour.
std::vector<std::uint8_t> reducedFrame(const std::uint8_t* rgba, int w, int h, int dw, int dh) {
  std::vector<int> xs(std::size_t(dw) + 1), ys(std::size_t(dh) + 1);
  for (int i = 0; i <= dw; ++i) xs[std::size_t(i)] = static_cast<int>(std::int64_t(i) * w / dw);
  for (int i = 0; i <= dh; ++i) ys[std::size_t(i)] = static_cast<int>(std::int64_t(i) * h / dh);
  std::vector<std::uint8_t> out;
  sizePixels(out, std::size_t(dw) * std::size_t(dh) * 4);
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      std::uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
      for (int sy = ys[std::size_t(y)]; sy < ys[std::size_t(y) + 1]; ++sy) {
        const std::uint8_t* p = rgba + (std::size_t(sy) * std::size_t(w) + std::size_t(xs[std::size_t(x)])) * 4;
        for (int sx = xs[std::size_t(x)]; sx < xs[std::size_t(x) + 1]; ++sx, p += 4) {
          r += std::uint64_t(p[0]) * p[3], g += std::uint64_t(p[1]) * p[3], b += std::uint64_t(p[2]) * p[3];
          a += p[3], ++n;
        }
      }
      std::uint8_t* q = out.data() + (std::size_t(y) * std::size_t(dw) + std::size_t(x)) * 4;
      q[0] = a > 0 ? std::uint8_t(r / a) : 0;
      q[1] = a > 0 ? std::uint8_t(g / a) : 0;
      q[2] = a > 0 ? std::uint8_t(b / a) : 0;
      q[3] = n > 0 ? std::uint8_t(a / n) : 0;
    }
  }
  return out;
}

// An animation's output at the sides its budget keeps (see DecodeBudget::keptAnimationPixels).
struct KeptFrames {
  int width = 0, height = 0;
  bool reduced = false;
  void setUp(DecodedImage& out, std::size_t frames, std::uint64_t kept) {
    std::tie(width, height) = keptFrameSides(out.width, out.height, frames, kept);
    reduced = width != out.width || height != out.height;
    if (!reduced) return;
    out.fullWidth = out.width, out.fullHeight = out.height;
    out.width = width, out.height = height;
  }
  // The frame to keep of a composed canvas of the output's full size.
  std::vector<std::uint8_t> of(const DecodedImage& out, const std::uint8_t* canvas) const {
    if (reduced) return reducedFrame(canvas, out.fullWidth, out.fullHeight, width, height);
    std::vector<std::uint8_t> copy;
    sizePixels(copy, std::size_t(out.width) * std::size_t(out.height) * 4);
    std::memcpy(copy.data(), canvas, copy.size());
    return copy;
  }
};

struct GifRead {
  bool firstOnly = false;
  StillOptions region;
  DecodeBudget budget;
};

foundation::Result<DecodedImage> readGif(std::string_view bytes, const GifRead& how) {
  const bool firstOnly = how.firstOnly;
  GifSource src{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, gifRead, &error);
  if (!gif) return imageError(ImageErrorCode::corrupt, "GIF: " + gifErrorText(error));
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* g) {
    int e = 0;
    DGifCloseFile(g, &e);
  });
  const auto failed = [gif] { return imageError(ImageErrorCode::corrupt, "GIF: " + gifErrorText(gif->Error)); };
  const long cw = gif->SWidth, ch = gif->SHeight;
  if (auto e = checkSize("GIF: the canvas", cw, ch)) return *e;
  // The part of the canvas painted and kept: all of it for an animation, the asked rectangle
  // of a first frame.
  long wx0 = 0, wy0 = 0, wx1 = cw, wy1 = ch;
  if (firstOnly && !stillRegion(how.region, cw, ch, 8, &wx0, &wy0, &wx1, &wy1)) {
    return imageError(ImageErrorCode::corrupt, "the rectangle lies outside the picture");
  }
  const long ww = wx1 - wx0, wh = wy1 - wy0;
  const std::uint64_t canvasBytes = area(ww, wh) * 4;
  const std::uint64_t memoryLimit = firstOnly ? kMaxDecodeBytes : how.budget.animationBytes;
  const std::uint64_t workLimit = firstOnly ? kMaxSourcePixels : how.budget.animationPixels;
  // The canvas, and for an animation the copy a frame that restores the previous picture keeps.
  const std::uint64_t fixedBytes = canvasBytes * (firstOnly ? 1 : 2);
  if (auto e = checkMemory("GIF: a canvas of " + sizeText(cw, ch), fixedBytes + (firstOnly ? 0 : canvasBytes), memoryLimit)) {
    return *e;
  }
  std::size_t frameCount = 0;
  {
    const auto plan = planGif(bytes);
    frameCount = plan.size();
    if (!firstOnly && plan.size() > static_cast<std::size_t>(kMaxFrames)) {
      return imageError(ImageErrorCode::tooLarge, "GIF: more than " + std::to_string(kMaxFrames) + " frames, beyond the limit");
    }
    std::uint64_t work = 0;
    for (const auto& f : plan) {
      if (auto e = checkSize("GIF: a frame", f.width, f.height)) return *e;
      work += area(f.width, firstOnly && !f.interlaced ? std::clamp<long>(wy1 - f.top, 0, f.height) : f.height);
      if (firstOnly) break;
    }
    const std::string name = "GIF: a canvas of " + sizeText(cw, ch) + " with " + std::to_string(plan.size()) + " frames";
    if (auto e = checkWork(name, work, workLimit)) return *e;
    if (!firstOnly) {
      if (auto e = checkMemory(name, fixedBytes + canvasBytes * plan.size(), memoryLimit)) return *e;
    }
  }
  DecodedImage out;
  out.format = "gif";
  out.width = static_cast<int>(ww);
  out.height = static_cast<int>(wh);
  KeptFrames kept;
  if (!firstOnly) kept.setUp(out, frameCount, how.budget.keptAnimationPixels);
  const std::size_t stride = static_cast<std::size_t>(ww) * 4;
  std::vector<std::uint8_t> canvas;
  sizePixels(canvas, stride * static_cast<std::size_t>(wh));
  std::vector<std::uint8_t> beforePrevious;
  std::vector<GifPixelType> line;
  std::vector<int> delays;
  std::uint64_t decoded = 0;
  int previousDisposal = DISPOSAL_UNSPECIFIED;
  long prevLeft = 0, prevTop = 0, prevRight = 0, prevBottom = 0;
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return failed();
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return failed();
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return failed();
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (out.frames.size() >= static_cast<std::size_t>(kMaxFrames)) {
      return imageError(ImageErrorCode::tooLarge, "GIF: more than " + std::to_string(kMaxFrames) + " frames, beyond the limit");
    }
    if (DGifGetImageDesc(gif) != GIF_OK) return failed();
    const GifImageDesc d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return imageError(ImageErrorCode::corrupt, "GIF: a frame has no colour table");
    if (auto e = checkSize("GIF: a frame", d.Width, d.Height)) return *e;
    // The lines decoded: all of them, but for the first frame alone only those down to the
    // canvas's last row (an interlaced frame's last pass needs every earlier one).
    const long rows = firstOnly && !d.Interlace ? std::clamp<long>(wy1 - d.Top, 0, d.Height) : d.Height;
    decoded += area(d.Width, rows);
    if (auto e = checkWork("GIF: a canvas of " + sizeText(cw, ch) + " with a " + sizeText(d.Width, d.Height) + " frame", decoded,
                           workLimit)) {
      return *e;
    }
    if (!firstOnly) {
      if (auto e = checkMemory("GIF: a canvas of " + sizeText(cw, ch) + " with " + std::to_string(out.frames.size() + 1) + " frames",
                               fixedBytes + canvasBytes * (out.frames.size() + 1), memoryLimit)) {
        return *e;
      }
      // Undo the previous frame as it asked.
      if (previousDisposal == DISPOSE_BACKGROUND) {
        for (long y = prevTop; y < prevBottom; ++y) {
          std::fill(canvas.begin() + static_cast<long>(y * stride) + prevLeft * 4,
                    canvas.begin() + static_cast<long>(y * stride) + prevRight * 4, 0);
        }
      } else if (previousDisposal == DISPOSE_PREVIOUS && !beforePrevious.empty()) {
        canvas = beforePrevious;
      }
      if (gcb.DisposalMode == DISPOSE_PREVIOUS) beforePrevious = canvas;
    }
    // The frame's place within the part kept, in canvas coordinates (for an animation the
    // part is the canvas, so they are also the kept picture's).
    const long left = std::clamp<long>(d.Left, wx0, wx1), top = std::clamp<long>(d.Top, wy0, wy1);
    const long right = std::clamp<long>(static_cast<long>(d.Left) + d.Width, wx0, wx1);
    const long bottom = std::clamp<long>(static_cast<long>(d.Top) + d.Height, wy0, wy1);
    line.resize(static_cast<std::size_t>(d.Width));
    const auto paint = [&](long y) {
      const long cy = d.Top + y;
      if (cy < wy0 || cy >= wy1) return;
      std::uint8_t* dst = canvas.data() + static_cast<std::size_t>(cy - wy0) * stride;
      for (long cx = left; cx < right; ++cx) {
        const int index = line[static_cast<std::size_t>(cx - d.Left)];
        if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        std::uint8_t* p = dst + static_cast<std::size_t>(cx - wx0) * 4;
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
        p[3] = 255;
      }
    };
    const auto readLine = [&] { return DGifGetLine(gif, line.data(), d.Width) == GIF_OK; };
    if (d.Interlace) {
      const int offsets[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (long y = offsets[pass]; y < d.Height; y += steps[pass]) {
          if (!readLine()) return failed();
          paint(y);
        }
      }
    } else {
      for (long y = 0; y < rows; ++y) {
        if (!readLine()) return failed();
        paint(y);
      }
    }
    if (firstOnly) {
      out.frames.push_back({std::move(canvas), 0});
      return out;
    }
    out.frames.push_back({kept.of(out, canvas.data()), 0});
    delays.push_back(gcb.DelayTime);
    previousDisposal = gcb.DisposalMode;
    prevLeft = left, prevTop = top, prevRight = std::max(left, right), prevBottom = std::max(top, bottom);
    gcb = GraphicsControlBlock{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  }
  if (out.frames.empty()) return imageError(ImageErrorCode::corrupt, "GIF: no frames");
  if (out.frames.size() > 1) {
    for (std::size_t i = 0; i < out.frames.size(); ++i) {
      // Like browsers, a delay under 11 ms plays at 100 ms.
      const double delay = delays[i] / 100.0;
      out.frames[i].delaySeconds = delay < 0.011 ? 0.1 : delay;
    }
  }
  return out;
}

// --- WebP ------------------------------------------------------------------------------

using WebpAnimation = std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)>;

// An animated WebP's decoder (RGBA, on the calling thread) with the animation's info. The
// decoder holds two canvases from the start, and decoding a frame holds up to a canvas's
// alpha besides: the canvas (from the header) is checked with those and `frames` outputs
// before it is made, and again with the frame count once it is known.
foundation::Result<WebpAnimation> openWebpAnimation(std::string_view bytes, const WebPBitstreamFeatures& features,
                                                    bool firstOnly, const DecodeBudget& budget, WebPAnimInfo* info) {
  const std::uint64_t memoryLimit = firstOnly ? kMaxDecodeBytes : budget.animationBytes;
  const std::uint64_t workLimit = firstOnly ? kMaxSourcePixels : budget.animationPixels;
  const auto check = [&](long w, long h, std::uint64_t frames) -> std::optional<foundation::Error> {
    if (auto e = checkSize("WebP: the canvas", w, h)) return e;
    if (frames > static_cast<std::uint64_t>(kMaxFrames)) {
      return imageError(ImageErrorCode::tooLarge, "WebP: more than " + std::to_string(kMaxFrames) + " frames, beyond the limit");
    }
    if (auto e = checkWork("WebP: an animation of " + sizeText(w, h), area(w, h) * frames, workLimit)) return e;
    return checkMemory("WebP: an animation of " + sizeText(w, h) + " with " + std::to_string(frames) + " frames",
                       area(w, h) * (4 * (2 + frames) + 2), memoryLimit);
  };
  if (auto e = check(features.width, features.height, 1)) return *e;
  WebPData webpData{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebpAnimation dec(WebPAnimDecoderNew(&webpData, &options), WebPAnimDecoderDelete);
  if (!dec) return imageError(ImageErrorCode::corrupt, "WebP: the animation does not decode");
  if (!WebPAnimDecoderGetInfo(dec.get(), info)) return imageError(ImageErrorCode::corrupt, "WebP: no animation info");
  if (auto e = check(info->canvas_width, info->canvas_height, firstOnly ? 1 : std::max<std::uint32_t>(info->frame_count, 1))) {
    return *e;
  }
  return dec;
}

foundation::Result<DecodedImage> decodeWebpAnimation(std::string_view bytes, const WebPBitstreamFeatures& features,
                                                     bool firstOnly, const DecodeBudget& budget) {
  WebPAnimInfo info;
  auto opened = openWebpAnimation(bytes, features, firstOnly, budget, &info);
  if (!opened) return opened.error();
  auto dec = std::move(*opened);
  DecodedImage out;
  out.format = "webp";
  out.width = static_cast<int>(info.canvas_width);
  out.height = static_cast<int>(info.canvas_height);
  KeptFrames kept;
  if (!firstOnly) kept.setUp(out, std::max<std::uint32_t>(info.frame_count, 1), budget.keptAnimationPixels);
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(dec.get())) {
    std::uint8_t* buffer = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(dec.get(), &buffer, &timestamp)) {
      return imageError(ImageErrorCode::corrupt, "WebP: a frame does not decode");
    }
    ImageFrame frame;
    frame.rgba = kept.of(out, buffer);
    frame.delaySeconds = firstOnly ? 0 : std::max(0, timestamp - previous) / 1000.0;
    previous = timestamp;
    out.frames.push_back(std::move(frame));
    if (firstOnly) break;
  }
  if (out.frames.empty()) return imageError(ImageErrorCode::corrupt, "WebP: no frames");
  return out;
}

// A still WebP at scaleEighths / 8 and only the asked rectangle: libwebp crops, then scales
// row by row as it decodes, so a lossy picture costs what is asked for. A lossless one is
// decoded whole inside libwebp, and a lossy one's alpha plane is held whole down to the
// rectangle's last row (and again by its lossless decoder): both count in its memory.
foundation::Result<DecodedImage> decodeWebpStill(std::string_view bytes, const StillOptions& o) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return imageError(ImageErrorCode::unknown, "WebP: no decoder");
  if (WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK) {
    return imageError(ImageErrorCode::corrupt, "WebP: unreadable header");
  }
  const long w = config.input.width, h = config.input.height;
  if (w <= 0 || h <= 0) return imageError(ImageErrorCode::corrupt, "the image has no pixels");
  const bool lossless = config.input.format == 2;
  const std::string name = "WebP: a " + sizeText(w, h) + (lossless ? " lossless" : "") + " picture";
  if (lossless) {
    if (auto e = checkSize("WebP: a lossless picture", w, h)) return *e;
  }
  const int m = std::clamp(o.scaleEighths, 1, 8);
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!stillRegion(o, w, h, 8, &x0, &y0, &x1, &y1)) {
    return imageError(ImageErrorCode::corrupt, "the rectangle lies outside the picture");
  }
  const long cw = x1 - x0, ch = y1 - y0;
  const long ow = std::max(1L, (cw * m + 7) / 8), oh = std::max(1L, (ch * m + 7) / 8);
  const bool reduced = ow != cw || oh != ch;
  // At full size the span decoded reaches past the rectangle: a lossy picture is cut at even
  // places only, and its chroma is upsampled up to the span's edges, so the asked rectangle
  // is cut out of one starting at an even place with two more pixels on each side. Reduced,
  // the span starts at the even place at or before the asked one.
  long dx0 = x0 & ~1L, dy0 = y0 & ~1L, dx1 = x1, dy1 = y1;
  if (!reduced && !lossless) {
    dx0 = std::max(0L, x0 - 2) & ~1L, dy0 = std::max(0L, y0 - 2) & ~1L;
    dx1 = std::min(w, x1 + 2), dy1 = std::min(h, y1 + 2);
  } else if (reduced) {
    dx1 = std::min(w, dx0 + cw), dy1 = std::min(h, dy0 + ch);
  }
  const long dw = reduced ? cw : dx1 - dx0;
  // libwebp's alpha of a lossy picture cropped below its top row comes from rows nearer the
  // top: such a picture is decoded from row 0 down to the span's last, and the rows above
  // the span are dropped (its alpha plane down to there is held anyway). Reduced, those rows
  // are scaled as the span's are, and the span is the last oh of them.
  const bool fromTop = !lossless && config.input.has_alpha && dy0 > 0;
  const long spanRows = reduced ? ch : dy1 - dy0;
  const long dh = fromTop ? dy0 + spanRows : spanRows;
  const long bw = reduced ? ow : dw;
  const long bh = !reduced ? dh : fromTop ? std::max(oh, (dh * oh + spanRows - 1) / spanRows) : oh;
  if (auto e = checkSize(name + " read at", ow, oh)) return *e;
  if (auto e = checkWork(name, area(w, lossless ? h : dy0 + spanRows))) return *e;
  const std::uint64_t working =
      lossless ? area(w, h) * 4 : (config.input.has_alpha ? area(w, dy0 + spanRows) * 2 : 0) + area(w, 1) * 64;
  if (auto e = checkMemory(name + (config.input.has_alpha ? " with alpha" : ""),
                           area(bw, bh) * 4 + (bw != ow || bh != oh ? area(ow, oh) * 4 : 0) + working)) {
    return *e;
  }
  const long cropTop = fromTop ? 0 : dy0;
  if (dw != w || dh != h) {
    config.options.use_cropping = 1;
    config.options.crop_left = static_cast<int>(dx0);
    config.options.crop_top = static_cast<int>(cropTop);
    config.options.crop_width = static_cast<int>(dw);
    config.options.crop_height = static_cast<int>(dh);
  }
  if (reduced) {
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(bw);
    config.options.scaled_height = static_cast<int>(bh);
  }
  config.options.use_threads = 0;
  DecodedImage out;
  out.format = "webp";
  out.width = static_cast<int>(ow);
  out.height = static_cast<int>(oh);
  ImageFrame frame;
  sizePixels(frame.rgba, static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh) * 4);
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = frame.rgba.data();
  config.output.u.RGBA.stride = static_cast<int>(bw * 4);
  config.output.u.RGBA.size = frame.rgba.size();
  const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return imageError(ImageErrorCode::corrupt, "WebP: the data does not decode");
  if (bw != ow || bh != oh) {
    // The asked rectangle out of the wider or taller span decoded.
    const long left = reduced ? 0 : x0 - dx0, top = reduced ? bh - oh : y0 - cropTop;
    const std::size_t from = static_cast<std::size_t>(bw) * 4, to = static_cast<std::size_t>(ow) * 4;
    for (long y = 0; y < oh; ++y) {
      std::memmove(frame.rgba.data() + static_cast<std::size_t>(y) * to,
                   frame.rgba.data() + static_cast<std::size_t>(y + top) * from + static_cast<std::size_t>(left) * 4, to);
    }
    frame.rgba.resize(to * static_cast<std::size_t>(oh));
    frame.rgba.shrink_to_fit();
  }
  out.frames.push_back(std::move(frame));
  return out;
}

foundation::Result<DecodedImage> decodeWebp(std::string_view bytes, bool firstOnly, const DecodeBudget& budget) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &features) != VP8_STATUS_OK) {
    return imageError(ImageErrorCode::corrupt, "WebP: unreadable header");
  }
  if (!features.has_animation) return decodeWebpStill(bytes, StillOptions{});
  return decodeWebpAnimation(bytes, features, firstOnly, budget);
}

// --- HEIF ------------------------------------------------------------------------------

// An ISO base media file whose brand names a HEIF still picture (HEVC or AV1 coded).
bool isHeif(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(4, 4) != "ftyp") return false;
  const std::string_view brand = bytes.substr(8, 4);
  for (std::string_view known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"}) {
    if (brand == known) return true;
  }
  return false;
}

// What a HEIF file's coded pictures really hold, read from their decoder configurations
// (every hvcC and av1C property of the file) without decoding anything: libheif checks only
// the sizes the file states beside them ('ispe'), while the decoder makes whatever size the
// coded stream says.
class BitReader {
 public:
  explicit BitReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t bits(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (at_ >= bytes_.size() * 8) {
        failed_ = true;
        return 0;
      }
      v = (v << 1) | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1u);
      ++at_;
    }
    return v;
  }
  void skip(std::size_t n) { at_ += n; }
  // An unsigned Exp-Golomb number (HEVC's ue(v)), at most 32 bits.
  std::uint64_t expGolomb() {
    int zeros = 0;
    while (!failed_ && bits(1) == 0) {
      if (++zeros > 32) failed_ = true;
    }
    return failed_ ? 0 : ((std::uint64_t{1} << zeros) - 1 + bits(zeros));
  }
  bool failed() const { return failed_ || at_ > bytes_.size() * 8; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

struct CodedSize {
  long width = 0, height = 0;
};

// An HEVC sequence parameter set's picture size (the NAL header included, emulation
// prevention bytes removed here).
std::optional<CodedSize> hevcSpsSize(std::string_view nal) {
  std::vector<std::uint8_t> rbsp;
  int zeros = 0;
  for (std::size_t i = 2; i < nal.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(nal[i]);
    if (byte == 3 && zeros >= 2) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    rbsp.push_back(byte);
  }
  BitReader r(std::move(rbsp));
  r.skip(4);
  const int subLayers = static_cast<int>(r.bits(3));
  r.skip(1 + 96);  // temporal nesting; the general profile, tier and level
  std::vector<std::pair<bool, bool>> present(static_cast<std::size_t>(subLayers));
  for (auto& [profile, level] : present) profile = r.bits(1), level = r.bits(1);
  if (subLayers > 0) r.skip(static_cast<std::size_t>(2 * (8 - subLayers)));
  for (const auto& [profile, level] : present) r.skip((profile ? 88u : 0u) + (level ? 8u : 0u));
  r.expGolomb();  // its id
  const std::uint64_t chroma = r.expGolomb();
  if (chroma == 3) r.skip(1);
  std::uint64_t width = r.expGolomb(), height = r.expGolomb();
  if (r.bits(1)) {  // the conformance window, in chroma samples
    const std::uint64_t sw = chroma == 1 || chroma == 2 ? 2 : 1, sh = chroma == 1 ? 2 : 1;
    const std::uint64_t left = r.expGolomb(), right = r.expGolomb(), top = r.expGolomb(), bottom = r.expGolomb();
    if (sw * (left + right) >= width || sh * (top + bottom) >= height) return std::nullopt;
    width -= sw * (left + right);
    height -= sh * (top + bottom);
  }
  if (r.failed()) return std::nullopt;
  return CodedSize{static_cast<long>(std::min<std::uint64_t>(width, 1u << 30)), static_cast<long>(std::min<std::uint64_t>(height, 1u << 30))};
}

// An AV1 sequence header OBU's largest frame size (its payload).
std::optional<CodedSize> av1SequenceSize(std::string_view payload) {
  BitReader r(std::vector<std::uint8_t>(payload.begin(), payload.end()));
  r.skip(3 + 1);  // profile, still picture
  if (r.bits(1)) {
    r.skip(5);  // reduced still picture header: its level
  } else {
    bool decoderModel = false;
    int delayBits = 0;
    if (r.bits(1)) {  // timing info
      r.skip(64);
      if (r.bits(1)) {
        int zeros = 0;  // uvlc
        while (!r.failed() && r.bits(1) == 0 && zeros < 32) ++zeros;
        r.skip(static_cast<std::size_t>(zeros));
      }
      decoderModel = r.bits(1);
      if (decoderModel) {
        delayBits = static_cast<int>(r.bits(5)) + 1;
        r.skip(32 + 5 + 5);
      }
    }
    const bool initialDelay = r.bits(1);
    const int points = static_cast<int>(r.bits(5)) + 1;
    for (int i = 0; i < points && !r.failed(); ++i) {
      r.skip(12);
      if (r.bits(5) > 7) r.skip(1);
      if (decoderModel && r.bits(1)) r.skip(static_cast<std::size_t>(2 * delayBits + 1));
      if (initialDelay && r.bits(1)) r.skip(4);
    }
  }
  const int widthBits = static_cast<int>(r.bits(4)) + 1, heightBits = static_cast<int>(r.bits(4)) + 1;
  const long width = static_cast<long>(r.bits(widthBits)) + 1, height = static_cast<long>(r.bits(heightBits)) + 1;
  if (r.failed()) return std::nullopt;
  return CodedSize{width, height};
}

// Every coded picture size the file's decoder configurations give, found by walking the
// boxes down to meta/iprp/ipco; `unreadable` when a configuration does not give one (an
// av1C without its sequence header, a damaged hvcC).
struct HeifCodedSizes {
  std::vector<CodedSize> sizes;
  bool unreadable = false;
  CodedSize largestStated;  // the largest of the sizes the file states ('ispe'), side by side
};

HeifCodedSizes heifCodedSizes(std::string_view bytes) {
  HeifCodedSizes found;
  const auto u32 = [](std::string_view b, std::size_t at) {
    return (std::uint32_t(static_cast<std::uint8_t>(b[at])) << 24) | (std::uint32_t(static_cast<std::uint8_t>(b[at + 1])) << 16) |
           (std::uint32_t(static_cast<std::uint8_t>(b[at + 2])) << 8) | std::uint32_t(static_cast<std::uint8_t>(b[at + 3]));
  };
  // Calls `each(type, body)` for every box in `b`.
  const auto boxes = [&](std::string_view b, const auto& each) {
    std::size_t at = 0;
    while (at + 8 <= b.size()) {
      std::uint64_t size = u32(b, at);
      std::size_t header = 8;
      if (size == 1 && at + 16 <= b.size()) {
        size = (std::uint64_t{u32(b, at + 8)} << 32) | u32(b, at + 12);
        header = 16;
      } else if (size == 0) {
        size = b.size() - at;
      }
      if (size < header || size > b.size() - at) break;
      each(b.substr(at + 4, 4), b.substr(at + header, static_cast<std::size_t>(size) - header));
      at += static_cast<std::size_t>(size);
    }
  };
  const auto hvcC = [&](std::string_view c) {
    bool sawSps = false;
    if (c.size() < 23) {
      found.unreadable = true;
      return;
    }
    std::size_t at = 23;
    for (unsigned a = 0, arrays = static_cast<std::uint8_t>(c[22]); a < arrays && at + 3 <= c.size(); ++a) {
      const unsigned type = static_cast<std::uint8_t>(c[at]) & 0x3F;
      const unsigned count = (unsigned(static_cast<std::uint8_t>(c[at + 1])) << 8) | static_cast<std::uint8_t>(c[at + 2]);
      at += 3;
      for (unsigned n = 0; n < count && at + 2 <= c.size(); ++n) {
        const std::size_t length = (std::size_t(static_cast<std::uint8_t>(c[at])) << 8) | static_cast<std::uint8_t>(c[at + 1]);
        at += 2;
        if (length > c.size() - at) {
          found.unreadable = true;
          return;
        }
        if (type == 33) {
          auto size = hevcSpsSize(c.substr(at, length));
          if (!size) found.unreadable = true;
          if (size) found.sizes.push_back(*size), sawSps = true;
        }
        at += length;
      }
    }
    if (!sawSps) found.unreadable = true;
  };
  int av1WithoutHeader = 0, av1DataHeaders = 0;
  const auto av1C = [&](std::string_view c) {
    std::size_t at = 4;
    while (at < c.size()) {
      const unsigned header = static_cast<std::uint8_t>(c[at]);
      const unsigned type = (header >> 3) & 0xF;
      at += 1 + ((header & 4) ? 1 : 0);
      std::uint64_t length = c.size() - std::min(at, c.size());
      if (header & 2) {
        length = 0;
        for (int i = 0; i < 8 && at < c.size(); ++i) {
          const unsigned byte = static_cast<std::uint8_t>(c[at++]);
          length |= std::uint64_t(byte & 0x7F) << (7 * i);
          if (!(byte & 0x80)) break;
        }
      }
      if (at > c.size() || length > c.size() - at) break;
      if (type == 1) {
        if (auto size = av1SequenceSize(c.substr(at, static_cast<std::size_t>(length)))) {
          found.sizes.push_back(*size);
          return;
        }
        found.unreadable = true;  // a damaged one
        return;
      }
      at += static_cast<std::size_t>(length);
    }
    // No sequence header here: an AV1 picture carries it in its own data (the usual way:
    // its configuration's OBUs are optional), read below.
    ++av1WithoutHeader;
  };
  std::string_view iinf, iloc, idat;
  boxes(bytes, [&](std::string_view type, std::string_view meta) {
    if (type != "meta" || meta.size() < 4) return;
    boxes(meta.substr(4), [&](std::string_view t, std::string_view iprp) {
      if (t == "iinf") iinf = iprp;
      if (t == "iloc") iloc = iprp;
      if (t == "idat") idat = iprp;
      if (t != "iprp") return;
      boxes(iprp, [&](std::string_view t2, std::string_view ipco) {
        if (t2 != "ipco") return;
        boxes(ipco, [&](std::string_view property, std::string_view body) {
          if (property == "hvcC") hvcC(body);
          if (property == "av1C") av1C(body);
          if (property == "ispe" && body.size() >= 12) {
            found.largestStated.width = std::max<long>(found.largestStated.width, std::min<std::uint32_t>(u32(body, 4), 1u << 30));
            found.largestStated.height = std::max<long>(found.largestStated.height, std::min<std::uint32_t>(u32(body, 8), 1u << 30));
          }
        });
      });
    });
  });
  // The coded data may carry parameter sets of its own, which the decoder takes over those
  // of the configuration: every HEVC or AV1 item's data is read for them too.
  const auto uint = [&](std::string_view b, std::size_t at, std::size_t n) -> std::optional<std::uint64_t> {
    if (at > b.size() || n > b.size() - at) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
  };
  std::unordered_map<std::uint32_t, std::string> itemTypes;
  if (iinf.size() >= 4) {
    const std::size_t countBytes = iinf[0] == 0 ? 2 : 4;
    boxes(iinf.substr(std::min(iinf.size(), 4 + countBytes)), [&](std::string_view t, std::string_view infe) {
      if (t != "infe" || infe.size() < 4 || infe[0] < 2) return;
      const std::size_t idBytes = infe[0] == 2 ? 2 : 4;
      const auto id = uint(infe, 4, idBytes);
      if (id && infe.size() >= 4 + idBytes + 2 + 4) itemTypes[static_cast<std::uint32_t>(*id)] = std::string(infe.substr(4 + idBytes + 2, 4));
    });
  }
  const auto scanHevc = [&](std::string_view data) {
    for (std::size_t at = 0; at + 4 <= data.size();) {
      const std::size_t length = static_cast<std::size_t>(*uint(data, at, 4));
      at += 4;
      if (length < 2 || length > data.size() - at) return;
      if (((static_cast<std::uint8_t>(data[at]) >> 1) & 0x3F) == 33) {
        if (auto size = hevcSpsSize(data.substr(at, length))) {
          found.sizes.push_back(*size);
        } else {
          found.unreadable = true;
        }
      }
      at += length;
    }
  };
  const auto scanAv1 = [&](std::string_view data) {
    for (std::size_t at = 0; at < data.size();) {
      const unsigned header = static_cast<std::uint8_t>(data[at]);
      at += 1 + ((header & 4) ? 1 : 0);
      std::uint64_t length = data.size() - std::min(at, data.size());
      if (header & 2) {
        length = 0;
        for (int i = 0; i < 8 && at < data.size(); ++i) {
          const unsigned byte = static_cast<std::uint8_t>(data[at++]);
          length |= std::uint64_t(byte & 0x7F) << (7 * i);
          if (!(byte & 0x80)) break;
        }
      }
      if (at > data.size() || length > data.size() - at) return;
      if (((header >> 3) & 0xF) == 1) {
        if (auto size = av1SequenceSize(data.substr(at, static_cast<std::size_t>(length)))) {
          found.sizes.push_back(*size);
          ++av1DataHeaders;
        } else {
          found.unreadable = true;
        }
      }
      at += static_cast<std::size_t>(length);
    }
  };
  if (iloc.size() >= 8) {
    const int version = static_cast<std::uint8_t>(iloc[0]);
    const std::size_t offsetSize = static_cast<std::uint8_t>(iloc[4]) >> 4, lengthSize = static_cast<std::uint8_t>(iloc[4]) & 15;
    const std::size_t baseSize = static_cast<std::uint8_t>(iloc[5]) >> 4;
    const std::size_t indexSize = version == 1 || version == 2 ? static_cast<std::uint8_t>(iloc[5]) & 15 : 0;
    std::size_t at = 6;
    const std::size_t wide = version < 2 ? 2 : 4;
    const auto count = uint(iloc, at, wide);
    at += wide;
    for (std::uint64_t item = 0; count && item < *count && at < iloc.size(); ++item) {
      const auto id = uint(iloc, at, wide);
      at += wide;
      std::uint64_t method = 0;
      if (version == 1 || version == 2) {
        method = uint(iloc, at, 2).value_or(0) & 15;
        at += 2;
      }
      at += 2;  // the data reference
      const auto base = uint(iloc, at, baseSize);
      at += baseSize;
      const auto extents = uint(iloc, at, 2);
      at += 2;
      if (!id || !base || !extents) break;
      const auto type = itemTypes.find(static_cast<std::uint32_t>(*id));
      const bool hevc = type != itemTypes.end() && type->second == "hvc1";
      const bool av1 = type != itemTypes.end() && type->second == "av01";
      for (std::uint64_t e = 0; e < *extents; ++e) {
        at += indexSize;
        const auto offset = uint(iloc, at, offsetSize);
        at += offsetSize;
        const auto length = uint(iloc, at, lengthSize);
        at += lengthSize;
        if (!offset || !length) break;
        const std::string_view source = method == 1 ? idat : method == 0 ? bytes : std::string_view();
        const std::uint64_t from = *base + *offset;
        if ((!hevc && !av1) || from >= source.size()) continue;
        const std::uint64_t size = *length == 0 ? source.size() - from : std::min<std::uint64_t>(*length, source.size() - from);
        const std::string_view data = source.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(size));
        if (hevc) scanHevc(data);
        if (av1) scanAv1(data);
      }
    }
  }
  // A configuration without a sequence header is read from the data it configures; when no
  // data gives one either, the coded size cannot be known.
  if (av1WithoutHeader > 0 && av1DataHeaders == 0) found.unreadable = true;
  return found;
}

// libheif decodes the whole picture: its planes (three samples a pixel at most, of one or
// two bytes), the RGBA picture it converts them to and the copy made here all count.
// A HEIF file's context and its primary picture's handle (the context must outlive the handle).
struct HeifPrimary {
  std::unique_ptr<heif_context, void (*)(heif_context*)> context{nullptr, heif_context_free};
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle{nullptr, heif_image_handle_release};
};

foundation::Result<HeifPrimary> openHeif(std::string_view bytes) {
  HeifPrimary heif;
  heif.context.reset(heif_context_alloc());
  if (!heif.context) return imageError(ImageErrorCode::unknown, "HEIF: no decoder context");
  heif_error error = heif_context_read_from_memory_without_copy(heif.context.get(), bytes.data(), bytes.size(), nullptr);
  if (error.code != heif_error_Ok) return imageError(ImageErrorCode::corrupt, std::string("HEIF: ") + error.message);
  heif_image_handle* rawHandle = nullptr;
  error = heif_context_get_primary_image_handle(heif.context.get(), &rawHandle);
  if (error.code != heif_error_Ok) return imageError(ImageErrorCode::corrupt, std::string("HEIF: ") + error.message);
  heif.handle.reset(rawHandle);
  return heif;
}

foundation::Result<DecodedImage> decodeHeif(std::string_view bytes, const DecodeBudget& budget) {
  auto opened = openHeif(bytes);
  if (!opened.ok()) return opened.error();
  HeifPrimary heif = std::move(opened).value();
  auto& handle = heif.handle;
  // The size as shown (rotations applied); checked before any pixel is decoded.
  const long hw = heif_image_handle_get_width(handle.get()), hh = heif_image_handle_get_height(handle.get());
  const std::string name = "HEIF: a " + sizeText(hw, hh) + " picture";
  if (auto e = checkSize("HEIF: a picture", hw, hh)) return *e;
  const int bits = std::max(heif_image_handle_get_luma_bits_per_pixel(handle.get()),
                            heif_image_handle_get_chroma_bits_per_pixel(handle.get()));
  const std::uint64_t sampleBytes = bits > 8 ? 2 : 1;
  if (auto e = checkMemory(name, area(hw, hh) * (8 + 3 * sampleBytes))) return *e;
  // The coded pictures (the primary one or its tiles, a thumbnail, an alpha plane) are each
  // within the size limits, no larger than the largest size the file states (give or take
  // the coding's rounding), the largest of them decodes within the memory limit as the
  // picture shown does, and all of them together within the work limit.
  const HeifCodedSizes coded = heifCodedSizes(bytes);
  if (coded.unreadable || coded.sizes.empty()) {
    return imageError(ImageErrorCode::corrupt, "HEIF: the coded picture's size cannot be read from its configuration");
  }
  std::uint64_t work = 0;
  const long stated = std::max(coded.largestStated.width, coded.largestStated.height) + 16;
  const long statedShort = std::min(coded.largestStated.width, coded.largestStated.height) + 16;
  for (const auto& c : coded.sizes) {
    if (auto e = checkSize("HEIF: a coded picture", c.width, c.height)) return *e;
    if (std::max(c.width, c.height) > stated || std::min(c.width, c.height) > statedShort) {
      return imageError(ImageErrorCode::tooLarge, "HEIF: a coded picture " + sizeText(c.width, c.height) +
                                                      " is larger than any size its header states (at most " +
                                                      sizeText(coded.largestStated.width, coded.largestStated.height) + ")");
    }
    if (auto e = checkMemory("HEIF: a coded picture " + sizeText(c.width, c.height), area(c.width, c.height) * (8 + 3 * sampleBytes))) {
      return *e;
    }
    // Under a budget for stills smaller than the general limit, the coded pictures are
    // weighed too: a grid may state a small picture over one large tile.
    if (area(c.width, c.height) > budget.stillPixels) {
      return imageError(ImageErrorCode::tooLarge, "HEIF: a coded picture " + sizeText(c.width, c.height) +
                                                      " is beyond the limit of " + std::to_string(budget.stillPixels / 1000000) +
                                                      " megapixels for this use");
    }
    work += area(c.width, c.height);
  }
  if (auto e = checkWork(name, work)) return *e;
  if (budget.stillPixels < kMaxImagePixels && work > 2 * budget.stillPixels) {
    return imageError(ImageErrorCode::tooLarge, name + " codes " + std::to_string((work + 999999) / 1000000) +
                                                    " megapixels, beyond the limit of " +
                                                    std::to_string(2 * budget.stillPixels / 1000000) + " for this use");
  }
  // The decoder applies the file's rotation and mirroring, so the picture comes out upright.
  heif_image* rawImage = nullptr;
  heif_error error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
  if (error.code != heif_error_Ok) return imageError(ImageErrorCode::corrupt, std::string("HEIF: ") + error.message);
  std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif_image_release);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (auto e = checkSize("HEIF: a picture", width, height)) return *e;
  if (area(width, height) > area(hw, hh)) return imageError(ImageErrorCode::corrupt, "HEIF: the picture is larger than its header");
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (!plane || stride < width * 4) return imageError(ImageErrorCode::corrupt, "HEIF: no pixels");
  DecodedImage out;
  out.format = "heif";
  out.width = width;
  out.height = height;
  ImageFrame frame;
  sizePixels(frame.rgba, static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    std::memcpy(frame.rgba.data() + static_cast<std::size_t>(y) * width * 4,
                plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), static_cast<std::size_t>(width) * 4);
  }
  out.frames.push_back(std::move(frame));
  return out;
}

// Cuts the asked rectangle out of a full-size still.
foundation::Result<DecodedImage> cutStill(DecodedImage image, const StillOptions& o) {
  if (o.regionWidth <= 0 || o.regionHeight <= 0) return image;
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!stillRegion(o, image.width, image.height, 8, &x0, &y0, &x1, &y1)) {
    return imageError(ImageErrorCode::corrupt, "the rectangle lies outside the picture");
  }
  if (x0 == 0 && y0 == 0 && x1 == image.width && y1 == image.height) return image;
  ImageFrame cut;
  const std::size_t w = static_cast<std::size_t>(x1 - x0), stride = static_cast<std::size_t>(image.width) * 4;
  sizePixels(cut.rgba, w * 4 * static_cast<std::size_t>(y1 - y0));
  for (long y = y0; y < y1; ++y) {
    std::memcpy(cut.rgba.data() + static_cast<std::size_t>(y - y0) * w * 4,
                image.frames.front().rgba.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x0) * 4, w * 4);
  }
  DecodedImage out;
  out.format = image.format;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(y1 - y0);
  out.frames.push_back(std::move(cut));
  return out;
}

std::optional<foundation::Error> checkEncodable(const DecodedImage& image) {
  if (image.frames.empty() || image.width <= 0 || image.height <= 0 ||
      image.frames[0].rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return imageError(ImageErrorCode::encode, "the image's pixels do not match its size");
  }
  return std::nullopt;
}

bool isPng(std::string_view bytes) { return startsWith(bytes, "\x89PNG\r\n\x1a\n"); }
bool isJpeg(std::string_view bytes) { return startsWith(bytes, "\xFF\xD8\xFF"); }
bool isGif(std::string_view bytes) { return startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a"); }
bool isWebp(std::string_view bytes) { return bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP"; }

// A GIF, or a WebP whose header says it is animated.
bool mayBeAnimated(std::string_view bytes) {
  if (isGif(bytes)) return true;
  WebPBitstreamFeatures features;
  return WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &features) == VP8_STATUS_OK &&
         features.has_animation;
}

}  // namespace

std::uint64_t DecodedImage::byteCost() const {
  std::uint64_t total = 0;
  for (const auto& f : frames) total += f.rgba.size();
  return total;
}

std::uint64_t DecodeMemoryPool::reserved() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reserved_;
}

std::uint64_t DecodeMemoryPool::peakReserved() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

std::uint64_t DecodeMemoryPool::waits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waits_;
}

void DecodeMemoryPool::resetCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  peak_ = reserved_;
  waits_ = 0;
}

void DecodeMemoryPool::reserve(std::uint64_t bytes, bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wait && reserved_ + bytes > total) {
    ++waits_;
    freed_.wait(lock, [&] { return reserved_ + bytes <= total; });
  }
  reserved_ += bytes;
  peak_ = std::max(peak_, reserved_);
}

void DecodeMemoryPool::release(std::uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reserved_ -= std::min(bytes, reserved_);
  }
  freed_.notify_all();
}

DecodeMemoryPool networkDecodeMemory{128ull << 20};

foundation::Result<DecodedImage> decodeImage(std::string_view bytes, const DecodeBudget& budget) {
  MemoryScopeGuard memory(budget);
  if (budget.stillPixels < kMaxImagePixels) {
    auto header = readImageHeader(bytes);
    if (!header.ok()) return header.error();
    const auto fits = [&](int m) {
      return area((header->width * static_cast<long>(m) + 7) / 8, (header->height * static_cast<long>(m) + 7) / 8) <=
             budget.stillPixels;
    };
    if (!fits(8)) {
      const bool scalable = isPng(bytes) || isJpeg(bytes) || (isWebp(bytes) && !mayBeAnimated(bytes));
      if (!scalable || !fits(1)) {
        return imageError(ImageErrorCode::tooLarge, "a " + header->format + " picture " + sizeText(header->width, header->height) +
                                                        " is beyond the limit of " +
                                                        std::to_string(budget.stillPixels / 1000000) + " megapixels for this use");
      }
      int m = 7;
      while (!fits(m)) --m;
      return decodeStillImage(bytes, StillOptions{m});
    }
  }
  if (isPng(bytes)) return decodePngRows(bytes, StillOptions{});
  if (isJpeg(bytes)) return decodeJpegStill(bytes, StillOptions{});
  if (isGif(bytes) || isWebp(bytes)) {
    const auto read = [&](bool firstOnly) {
      return isGif(bytes) ? readGif(bytes, GifRead{firstOnly, {}, budget}) : decodeWebp(bytes, firstOnly, budget);
    };
    auto all = read(false);
    if (all.ok() || all.error().code != static_cast<int>(ImageErrorCode::tooLarge) || !mayBeAnimated(bytes)) return all;
    // Beyond an animation's bounds: its first frame, as a still.
    return read(true);
  }
  if (isHeif(bytes)) return decodeHeif(bytes, budget);
  return imageError(ImageErrorCode::unknownFormat,
                    bytes.empty() ? "no image data" : "not a PNG, JPEG, GIF, WebP or HEIF image");
}

foundation::Result<ImageHeader> readImageHeader(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  ImageHeader header;
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) {
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return imageError(ImageErrorCode::corrupt, "PNG: no header");
    header.width = static_cast<int>(std::min<std::uint32_t>((std::uint32_t(p[16]) << 24) | (p[17] << 16) | (p[18] << 8) | p[19], 1u << 30));
    header.height = static_cast<int>(std::min<std::uint32_t>((std::uint32_t(p[20]) << 24) | (p[21] << 16) | (p[22] << 8) | p[23], 1u << 30));
    header.format = "png";
  } else if (startsWith(bytes, "\xFF\xD8\xFF")) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegMessage;
    if (setjmp(err.jump)) {
      jpeg_destroy_decompress(&cinfo);
      return imageError(ImageErrorCode::corrupt, std::string("JPEG: ") + err.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, p, static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    header.width = static_cast<int>(cinfo.image_width);
    header.height = static_cast<int>(cinfo.image_height);
    header.format = "jpeg";
    jpeg_destroy_decompress(&cinfo);
  } else if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) {
    if (bytes.size() < 10) return imageError(ImageErrorCode::corrupt, "GIF: no header");
    header.width = p[6] | (p[7] << 8);
    header.height = p[8] | (p[9] << 8);
    header.format = "gif";
  } else if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(p, bytes.size(), &features) != VP8_STATUS_OK) {
      return imageError(ImageErrorCode::corrupt, "WebP: unreadable header");
    }
    header.width = features.width;
    header.height = features.height;
    header.format = "webp";
  } else if (isHeif(bytes)) {
    auto opened = openHeif(bytes);
    if (!opened.ok()) return opened.error();
    header.width = heif_image_handle_get_width(opened.value().handle.get());
    header.height = heif_image_handle_get_height(opened.value().handle.get());
    header.format = "heif";
  } else {
    return imageError(ImageErrorCode::unknownFormat, bytes.empty() ? "no image data" : "not a PNG, JPEG, GIF, WebP or HEIF image");
  }
  if (header.width <= 0 || header.height <= 0) return imageError(ImageErrorCode::corrupt, "the image has no pixels");
  return header;
}

std::size_t pictureLength(std::string_view bytes) {
  const std::size_t n = bytes.size();
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const auto be32 = [&](std::size_t i) {
    return (std::uint64_t{at(i)} << 24) | (std::uint64_t{at(i + 1)} << 16) | (std::uint64_t{at(i + 2)} << 8) | at(i + 3);
  };
  if (isPng(bytes)) {
    for (std::size_t i = 8; i + 12 <= n;) {
      const std::uint64_t length = be32(i);
      if (length > n - i - 12) return n;
      if (bytes.substr(i + 4, 4) == "IEND") return i + 12;
      i += 12 + static_cast<std::size_t>(length);
    }
    return n;
  }
  if (isWebp(bytes)) {
    const std::uint64_t riff = at(4) | (std::uint64_t{at(5)} << 8) | (std::uint64_t{at(6)} << 16) | (std::uint64_t{at(7)} << 24);
    const std::uint64_t length = 8 + riff + (riff & 1);
    return length < n ? static_cast<std::size_t>(length) : n;
  }
  if (isGif(bytes)) {
    if (n < 13) return n;
    std::size_t i = 13;
    if (at(10) & 0x80) i += 3u << ((at(10) & 7) + 1);
    const auto subBlocks = [&](std::size_t j) {
      while (j < n && at(j) != 0) j += 1 + at(j);
      return j < n ? j + 1 : n;
    };
    while (i < n) {
      const std::uint8_t kind = at(i);
      if (kind == 0x3B) return i + 1;
      if (kind == 0x21) {
        if (i + 2 > n) return n;
        i = subBlocks(i + 2);
      } else if (kind == 0x2C) {
        if (i + 10 > n) return n;
        std::size_t j = i + 10;
        if (at(i + 9) & 0x80) j += 3u << ((at(i + 9) & 7) + 1);
        i = subBlocks(j + 1);  // past the LZW code size
      } else {
        return n;
      }
    }
    return n;
  }
  if (isJpeg(bytes)) {
    // Markers with a length follow one another; a scan's data runs to the next marker that
    // is neither a stuffed byte nor a restart.
    std::size_t i = 2;
    while (i + 4 <= n) {
      if (at(i) != 0xFF) return n;
      const std::uint8_t marker = at(i + 1);
      if (marker == 0xFF) {
        ++i;
        continue;
      }
      if (marker == 0xD9) return i + 2;
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
        i += 2;
        continue;
      }
      const std::size_t length = (std::size_t{at(i + 2)} << 8) | at(i + 3);
      if (length < 2 || length > n - i - 2) return n;
      i += 2 + length;
      if (marker != 0xDA) continue;
      while (i + 1 < n && !(at(i) == 0xFF && at(i + 1) != 0 && !(at(i + 1) >= 0xD0 && at(i + 1) <= 0xD7))) ++i;
    }
    return n;
  }
  if (isHeif(bytes)) {
    std::size_t i = 0;
    while (i + 8 <= n) {
      // A box of another type than the file's top level holds is not the picture's.
      const std::string_view type = bytes.substr(i + 4, 4);
      static constexpr std::string_view kTopLevel[] = {"ftyp", "meta", "mdat", "moov", "free", "skip",
                                                       "uuid", "idat", "wide", "pdin", "styp", "jumb"};
      if (std::find(std::begin(kTopLevel), std::end(kTopLevel), type) == std::end(kTopLevel)) return i;
      std::uint64_t size = be32(i);
      if (size == 1 && i + 16 <= n) size = (be32(i + 8) << 32) | be32(i + 12);
      if (size == 0) return n;  // the last box, to the end
      if (size < 8 || size > n - i) return n;
      i += static_cast<std::size_t>(size);
    }
    return i;
  }
  return n;
}

foundation::Result<DecodedImage> decodeStillImage(std::string_view bytes, const StillOptions& options) {
  if (isJpeg(bytes)) return decodeJpegStill(bytes, options);
  if (isPng(bytes)) return decodePngRows(bytes, options);
  if (isWebp(bytes)) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &features) != VP8_STATUS_OK) {
      return imageError(ImageErrorCode::corrupt, "WebP: unreadable header");
    }
    if (!features.has_animation) return decodeWebpStill(bytes, options);
  }
  // A GIF's first frame is painted only within the rectangle.
  if (isGif(bytes)) return readGif(bytes, GifRead{true, options, {}});
  foundation::Result<DecodedImage> full = [&]() -> foundation::Result<DecodedImage> {
    if (isWebp(bytes)) return decodeWebp(bytes, true, {});
    return decodeImage(bytes);
  }();
  if (!full.ok()) return full.error();
  DecodedImage image = std::move(full.value());
  image.frames.resize(1);
  return cutStill(std::move(image), options);
}

foundation::Result<std::string> encodePng(const DecodedImage& image) {
  if (auto e = checkEncodable(image)) return *e;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(image.width);
  img.height = static_cast<png_uint_32>(image.height);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  const void* pixels = image.frames[0].rgba.data();
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, pixels, 0, nullptr)) {
    return imageError(ImageErrorCode::encode, std::string("PNG: ") + img.message);
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, pixels, 0, nullptr)) {
    return imageError(ImageErrorCode::encode, std::string("PNG: ") + img.message);
  }
  out.resize(size);
  return out;
}

foundation::Result<std::string> encodeJpeg(const DecodedImage& image, double quality) {
  if (auto e = checkEncodable(image)) return *e;
  const auto& rgba = image.frames[0].rgba;
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  return encodeJpegRows(image.width, image.height, quality, [&](int y, std::uint8_t* row) {
    std::memcpy(row, rgba.data() + static_cast<std::size_t>(y) * stride, stride);
  });
}

foundation::Result<std::string> encodeJpegRows(int width, int height, double quality, const JpegRowSource& source) {
  if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION || !source) {
    return imageError(ImageErrorCode::encode, "the picture's size cannot be encoded");
  }
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return imageError(ImageErrorCode::encode, std::string("JPEG: ") + err.message);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&cinfo);
  int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  jpeg_set_quality(&cinfo, std::max(q, 1), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    source(static_cast<int>(cinfo.next_scanline), row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

}  // namespace net
