#pragma once
// Decoding and encoding of still and animated images into straight RGBA8 pixels.
// Pure functions over bytes; any thread.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"

namespace net {

// One picture: straight (non-premultiplied) RGBA8, row-major, stride width * 4.
struct ImageFrame {
  std::vector<std::uint8_t> rgba;
  double delaySeconds = 0;  // how long this frame shows in an animation; 0 for stills
};

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<ImageFrame> frames;  // one for stills; every frame, composited, for GIF and animated WebP
  std::string format;              // "png", "jpeg", "gif", "webp", "heif"
  // The picture's own size when it was decoded reduced to a size asked for (the image
  // downloader sets it); 0 when width and height are the picture's size.
  int fullWidth = 0;
  int fullHeight = 0;

  bool isAnimated() const { return frames.size() > 1; }
  // Bytes held by the pixels, for cache budgets.
  std::uint64_t byteCost() const;
};

// The bounds every decode keeps. Each is checked from the file's headers before the pixels
// it bounds are allocated or decoded, and a picture beyond one is refused with a tooLarge
// error that names the limit:
// - no side of the canvas, of any frame or of the output beyond kMaxImageSide, and no
//   canvas or output frame of more than kMaxImagePixels (a GIF frame reaching past its
//   canvas is decoded and clipped to it);
// - at most kMaxSourcePixels decoded from one file, summed over its frames, passes and the
//   rows read (a reduced decode still reads every source pixel it averages; a PNG of more
//   than four bytes a pixel counts one for every four bytes it inflates); a GIF's frames are
//   all found and checked before the first is decoded;
// - at most kMaxDecodeBytes for the output and the decoder's working memory together: a
//   JPEG's whole-picture coefficients when it has several scans (progressive), a WebP's
//   alpha plane or lossless picture, an animation's canvases, HEIF's planes;
// - at most kMaxPngRowBytes of rows inflated from a PNG, whatever the output's size (every
//   row down to the rectangle's last; all of an interlaced picture's passes): inflating is
//   most of a PNG's cost, a file of a few hundred KB can hold that much, and libpng has no
//   reduced read that skips it (40 megapixels of 8-bit RGBA);
// - a PNG's ancillary chunks (text, profiles, metadata) are stepped over unread, tRNS
//   excepted, and what libpng keeps of any chunk is bounded to kMaxPngChunkBytes and
//   kMaxPngKeptChunks: its compressed text would otherwise be inflated before any bound;
// - at most kMaxFrames frames in an animation and kMaxJpegScans scans in a JPEG;
// - at most kMaxJpegBlockReads coefficient blocks read from a JPEG, summed over its scans
//   (a scan reads every block of each component it codes), counted from the scan headers
//   before the first is decoded: libjpeg's usual progression reads a picture's blocks 4.7
//   times on average (a 40-megapixel 4:4:4 picture, 1.9 million blocks: 8.8 million
//   reads), while a file of many scans over a large picture repeats the whole picture's
//   work once per scan, whatever the few bytes each scan holds.
inline constexpr int kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = 40ull * 1000 * 1000;
inline constexpr std::uint64_t kMaxSourcePixels = 64ull * 1000 * 1000;
inline constexpr std::uint64_t kMaxDecodeBytes = 256ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxPngRowBytes = 160ull * 1000 * 1000;
inline constexpr std::uint32_t kMaxPngChunkBytes = 64u * 1024;
inline constexpr std::uint32_t kMaxPngKeptChunks = 16;
inline constexpr int kMaxFrames = 1000;
inline constexpr int kMaxJpegScans = 100;
inline constexpr std::uint64_t kMaxJpegBlockReads = 16ull * 1000 * 1000;
// An arithmetic-coded JPEG decodes at some 8 MB a second whatever its output size (each of
// its bits is decoded in turn, where a Huffman-coded one reads whole codes): one larger
// than this is refused from its header.
inline constexpr std::size_t kMaxArithmeticJpegBytes = 1024 * 1024;

// What a decoding may cost beyond the bounds above, for pictures that need less:
// - an animation's frames: the bytes its decoding holds (the frames and the decoder's
//   canvases) and the source pixels it decodes; an animation beyond either, or of more
//   than kMaxFrames frames, decodes as its first frame alone (a still, within the bounds of
//   stills);
// - a still's pixels: a JPEG, PNG or still WebP larger decodes reduced (by eighths) to fit,
//   any other picture (a GIF's or an animation's canvas, a HEIF) so large is refused.
// - the memory a decode holds (its output and working memory, as the bounds above weigh
//   it: a progressive JPEG's coefficients included, whatever its output scale): refused
//   beyond memoryBytes, and reserved from `pool`, when there is one, before it is taken.
struct DecodeMemoryPool;
struct DecodeBudget {
  std::uint64_t animationBytes = kMaxDecodeBytes;
  std::uint64_t animationPixels = kMaxSourcePixels;
  std::uint64_t stillPixels = kMaxImagePixels;
  std::uint64_t memoryBytes = kMaxDecodeBytes;
  DecodeMemoryPool* pool = nullptr;
  // An animation's frames together are kept within this many pixels (0: whole), each frame
  // reduced alike as soon as it is composed (every pixel the mean of the block it covers),
  // so that the decode never holds the whole frames; the output's fullWidth and fullHeight
  // give the canvas. The bounds above still weigh the whole frames.
  std::uint64_t keptAnimationPixels = 0;
};

// Bytes shared by the decodes running side by side under one budget. A decode reserves
// what it will hold once its headers are read, before it allocates: it waits while the
// others hold too much for it to fit (a decode needs at most its budget's memoryBytes,
// no more than the pool), and gives the bytes back when it ends. A decode whose need
// grows as it reads (an animation's frames) takes the rest without waiting, within its
// own bound. Any thread.
struct DecodeMemoryPool {
  explicit DecodeMemoryPool(std::uint64_t totalBytes) : total(totalBytes) {}
  DecodeMemoryPool(const DecodeMemoryPool&) = delete;
  DecodeMemoryPool& operator=(const DecodeMemoryPool&) = delete;

  const std::uint64_t total;
  std::uint64_t reserved() const;
  // The most held at once since the last reset, and how many reservations had to wait.
  std::uint64_t peakReserved() const;
  std::uint64_t waits() const;
  void resetCounts();

  // Blocks until `bytes` fit (at once when `wait` is false); see above.
  void reserve(std::uint64_t bytes, bool wait);
  void release(std::uint64_t bytes);

 private:
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t reserved_ = 0, peak_ = 0, waits_ = 0;
};
// The pool of the network's decodes (see kNetworkBudget).
extern DecodeMemoryPool networkDecodeMemory;
// Pictures from the network: anyone can aim one at every viewer, a view shows a few
// megapixels at most, and a picture is kept in a memory cache of 64 MB and turned into an
// image besides: an animation of at most 32 MB of frames (a 250 x 250 one of about 130
// frames; 16 megapixels decoded), a still of at most 8 megapixels (32 MB). A decode holds
// at most 96 MB (a 24-megapixel 4:2:0 progressive JPEG read at half size; a 40-megapixel
// 4:4:4 one holds 240 MB of coefficients and is refused), and the network's decodes
// together at most 128 MB: one of the largest at a time, with smaller ones beside it.
inline constexpr std::uint64_t kNetworkDecodeBytes = 96ull << 20;
inline constexpr DecodeBudget kNetworkBudget{32ull << 20, 16ull * 1000 * 1000, 8ull * 1000 * 1000, kNetworkDecodeBytes,
                                             &networkDecodeMemory};

// Recognises the format by its signature. Errors (domain "net.image"): unknown format,
// truncated or corrupt data, sizes beyond the bounds above. A still picture within
// `budget` decodes exactly as decodeStillImage does at full size; an animation keeps every
// frame within it.
foundation::Result<DecodedImage> decodeImage(std::string_view bytes, const DecodeBudget& budget);
inline foundation::Result<DecodedImage> decodeImage(std::string_view bytes) { return decodeImage(bytes, DecodeBudget{}); }

// A picture's stored size (before any EXIF turn) and format, read from its header alone.
struct ImageHeader {
  int width = 0;
  int height = 0;
  std::string format;
};
foundation::Result<ImageHeader> readImageHeader(std::string_view bytes);

// How many of `bytes` the picture takes, read from its structure without decoding: up to a
// PNG's IEND, a GIF's trailer, a WebP's RIFF size, a JPEG's EOI (after its last scan), a
// HEIF's last top-level box. Bytes after it are not the picture's (nothing reads them); an
// unknown format or a structure that does not end gives bytes.size().
std::size_t pictureLength(std::string_view bytes);

// How a still is decoded: the first frame only, and for a JPEG, PNG or still WebP at a
// reduced size and only a rectangle of it, so that what is decoded costs memory in
// proportion to what is asked for.
struct StillOptions {
  // A JPEG, a still WebP and a PNG decode at scaleEighths / 8 of their size (1 to 8:
  // libjpeg's scaled decoding, libwebp's scaling, a PNG's pixels averaged as they are read,
  // interlaced or not); other pictures decode at full size and are reduced by the caller.
  int scaleEighths = 8;
  // A rectangle of the stored picture, in its full-size pixels, clipped to it; an empty
  // one means the whole picture.
  int regionX = 0, regionY = 0, regionWidth = 0, regionHeight = 0;
};
// The result has one frame: the rectangle, at the reduced size for the formats above (its
// width and height are what was decoded). The side and pixel limits apply to that decoded
// size, so such a picture larger than them opens reduced (a lossless WebP excepted: libwebp
// holds it whole); other pictures keep them on their full size. At full size a rectangle
// is exactly that rectangle of the whole decode, its edges included. Errors as
// decodeImage's; a tooLarge refusal of the working memory may pass at a smaller scale.
foundation::Result<DecodedImage> decodeStillImage(std::string_view bytes, const StillOptions& options);

// Encodes the first frame. quality runs from 0 to 1 (clamped).
foundation::Result<std::string> encodeJpeg(const DecodedImage& image, double quality);
// The same from rows that `row` fills one at a time, top to bottom (straight RGBA8, width * 4
// bytes), so that no second copy of a large picture is made.
using JpegRowSource = std::function<void(int y, std::uint8_t* rgba)>;
foundation::Result<std::string> encodeJpegRows(int width, int height, double quality, const JpegRowSource& row);
foundation::Result<std::string> encodePng(const DecodedImage& image);

// Error codes in domain "net.image".
enum class ImageErrorCode : int { unknown = 0, unknownFormat = 1, corrupt = 2, tooLarge = 3, encode = 4 };

}  // namespace net
