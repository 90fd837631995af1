#pragma once
// The pictures users upload: a JPEG is accepted only when libjpeg decodes it whole within
// the limits below; what is stored keeps the picture data and drops every metadata segment
// (EXIF with its location, XMP, comments, other application segments). The image service's
// scaled and blurred copies (PictureForm.h) are made here. Pure functions over bytes; any
// thread.
//
// Every decode keeps the same bounds, checked from the file's headers before any pixel or
// coefficient is allocated, and again as libjpeg meets each scan (a file may hide a scan
// from a walk over its markers, never from the decoder):
// - no side beyond kMaxSide and no more than kMaxPixels;
// - at most kMaxScans scans, and kMaxBlockReads coefficient blocks read summed over them (a
//   scan reads every block of each component it codes, whatever the few bytes it holds: a
//   file of 2,000 scans over a large picture repeats the whole picture's work 2,000 times);
// - a picture of several scans (progressive) keeps every coefficient while its scans are
//   read: at most kMaxCoefficientBytes of them (libjpeg's own memory limit is set to it too).
// A picture beyond one is refused with a text that names the limit. So one decode costs at
// most about a second of one core and kMaxCoefficientBytes.
//
// What is stored decodes within a bounded cost: a picture of one scan as it came (without
// its metadata), a picture of several scans rewritten once, losslessly, as one sequential
// scan (the same coefficients, so the same pixels), so that each copy made of it later reads
// every block once and keeps no coefficients.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/pictures/PictureForm.h"

namespace kwlserver {

struct JpegInfo {
  int width = 0;
  int height = 0;
};

// Why a picture was not taken.
struct PictureRefusal {
  enum class Kind {
    unknown = 0,
    unreadable,   // not a JPEG, damaged, or a kind libjpeg cannot turn into RGB
    beyondLimit,  // beyond one of the bounds; `why` names it
    cancelled,    // the caller's cancel flag was raised while it was read
  };
  Kind kind = Kind::unknown;
  std::string why;
};

// An upload as it is stored.
struct StoredPicture {
  std::string bytes;
  JpegInfo size;
  bool rewritten = false;  // several scans made into one
};

class PhotoImages {
 public:
  static constexpr int kMaxSide = 12000;
  static constexpr long long kMaxPixels = 50'000'000;
  static constexpr int kMaxScans = 100;
  // libjpeg's usual progression reads a 4:4:4 picture's blocks 4.7 times: 50 megapixels
  // (2.3 million blocks) read as such is 11 million.
  static constexpr std::uint64_t kMaxBlockReads = 16'000'000;
  // About 44 megapixels of a 4:2:0 progressive picture, 22 of a 4:4:4 one.
  static constexpr std::uint64_t kMaxCoefficientBytes = 128ull << 20;
  // A rewritten picture larger than this is refused (its copies could not be made).
  static constexpr std::size_t kMaxStoredBytes = 32u << 20;

  // The picture's size when the bytes are a whole JPEG that decodes without a warning
  // (truncated or corrupt data fails), within the bounds.
  static std::optional<JpegInfo> decodeCheck(std::string_view bytes, std::string* why = nullptr);
  // The same check with the refusal's kind (unreadable or beyond a limit).
  static std::optional<JpegInfo> decodeCheck(std::string_view bytes, PictureRefusal* refusal);
  // An upload made ready to store: checked as decodeCheck does, without its metadata, and
  // of one scan (rewritten losslessly when it had several).
  static std::optional<StoredPicture> forStorage(std::string_view bytes, PictureRefusal* refusal);
  // The same picture without its metadata segments (APP1 to APP13, APP15 and comments);
  // the JFIF (APP0) and Adobe (APP14) segments that say how to read the colours stay.
  static std::optional<std::string> stripMetadata(std::string_view bytes);
  // The image service's copy of a picture for a scaled or blurred form (PictureForm.h):
  // scaled copies are at most PictureForm::kMaxSide on a side; a blurred copy is at the
  // picture's size or, for a large one, a power-of-two reduction of about 1280 pixels.
  // Nullopt for bytes that do not decode within the size limits, or a form that is
  // neither. The picture is decoded once, at the smallest DCT scale the copy allows. A raised
  // `cancel` ends the decode at its next row or scan (nullopt).
  static std::optional<std::string> derived(std::string_view bytes, const PictureForm& form,
                                            const std::atomic<bool>* cancel = nullptr);
  // The same for mode 1, 2 or 3 and the sides (each clamped to 1..kMaxSide).
  static std::optional<std::string> thumbnail(std::string_view bytes, int mode, int width, int height);
  // A JPEG of `width` x `height` RGB pixels (rows top down) at `quality` (1 to 100);
  // nullopt when the pixels do not match the size.
  static std::optional<std::string> encodeJpeg(const std::vector<unsigned char>& rgb, int width, int height,
                                               int quality);
  // A Gaussian-blurred copy: radius (where the kernel is cut) and sigma in pixels of the
  // copy, each clamped to 1..PictureForm::kMaxBlur. A wide blur is made on a reduction
  // (sigma at least 1.5 pixels of it) and scaled back up, so its cost does not grow with
  // the radius.
  static std::optional<std::string> blurred(std::string_view bytes, int radius, int sigma);
};

}  // namespace kwlserver
