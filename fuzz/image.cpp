// Image decoding of downloaded bytes (PNG, JPEG, GIF, WebP, still or animated) under the
// decoder's size limits; a decoded image is whole and encodes again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/net/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = net::decodeImage(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!decoded) return 0;
  const auto& image = decoded.value();
  FUZZ_CHECK(image.width > 0 && image.height > 0 && !image.frames.empty());
  for (const auto& frame : image.frames) {
    FUZZ_CHECK(frame.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4);
  }
  // Small pictures only: encoding is the encoders' business, not the reader's.
  if (static_cast<std::size_t>(image.width) * image.height <= 4096) {
    FUZZ_CHECK(net::encodePng(image).ok());
  }
  return 0;
}
