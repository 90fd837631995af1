#pragma once
// The pictures users upload: a JPEG is accepted only when libjpeg decodes it whole within
// the size limits; what is stored keeps the picture data and drops every metadata segment
// (EXIF with its location, XMP, comments, other application segments). The image service's
// scaled and blurred copies (PictureForm.h) are made here. Pure functions over bytes; any
// thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/PictureForm.h"

namespace kwlserver {

struct JpegInfo {
  int width = 0;
  int height = 0;
};

class PhotoImages {
 public:
  static constexpr int kMaxSide = 12000;
  static constexpr long long kMaxPixels = 50'000'000;

  // The picture's size when the bytes are a whole JPEG that decodes without a warning
  // (truncated or corrupt data fails), within kMaxSide and kMaxPixels.
  static std::optional<JpegInfo> decodeCheck(std::string_view bytes, std::string* why = nullptr);
  // The same picture without its metadata segments (APP1 to APP13, APP15 and comments);
  // the JFIF (APP0) and Adobe (APP14) segments that say how to read the colours stay.
  static std::optional<std::string> stripMetadata(std::string_view bytes);
  // The image service's copy of a picture for a scaled or blurred form (PictureForm.h):
  // scaled copies are at most PictureForm::kMaxSide on a side; a blurred copy is at the
  // picture's size or, for a large one, a power-of-two reduction of about 1280 pixels.
  // Nullopt for bytes that do not decode within the size limits, or a form that is
  // neither. The picture is decoded once, at the smallest DCT scale the copy allows.
  static std::optional<std::string> derived(std::string_view bytes, const PictureForm& form);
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
