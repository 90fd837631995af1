#pragma once
// The pictures users upload: a JPEG is accepted only when libjpeg decodes it whole within
// the size limits; what is stored keeps the picture data and drops every metadata segment
// (EXIF with its location, XMP, comments, other application segments); the image service
// answers "?imageView2/<mode>/w/<w>/h/<h>/format/jpg" with a scaled copy and
// "?imageMogr2/blur/<radius>x<sigma>" with a blurred one. Pure functions
// over bytes; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // A copy for the image service: mode 1 covers w x h and is cut to it around the centre,
  // mode 2 fits within w x h; sides at most 2048. Nullopt for bytes that do not decode.
  static std::optional<std::string> thumbnail(std::string_view bytes, int mode, int width, int height);
  // A JPEG of `width` x `height` RGB pixels (rows top down) at `quality` (1 to 100);
  // nullopt when the pixels do not match the size.
  static std::optional<std::string> encodeJpeg(const std::vector<unsigned char>& rgb, int width, int height,
                                               int quality);
  // Reads "imageView2/<mode>/w/<w>/h/<h>[/format/jpg]" (the query text of a request).
  static bool parseImageView(const std::string& query, int* mode, int* width, int* height);
  static constexpr int kMaxBlurRadius = 50;
  // Reads "imageMogr2/blur/<radius>x<sigma>".
  static bool parseBlur(const std::string& query, int* radius, int* sigma);
  // A Gaussian-blurred copy (radius and sigma in pixels, each 1 to kMaxBlurRadius), at the
  // picture's size or, for a large one, a power-of-two reduction of about 1280 pixels.
  static std::optional<std::string> blurred(std::string_view bytes, int radius, int sigma);
  // The image service's copy for a request's query text (a scaled or a blurred copy);
  // nullopt for any other query or bytes that do not decode.
  static std::optional<std::string> transformed(std::string_view bytes, const std::string& query);
};

}  // namespace kwlserver
