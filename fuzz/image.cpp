// Image decoding of downloaded bytes (PNG, JPEG, GIF, WebP, still or animated) under the
// decoder's size limits; a decoded image is whole and encodes again. The still decoding
// (header, first frame, a JPEG reduced and cut) of the same bytes gives whole pictures too,
// and the network's decoding keeps an animation within its budget.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/net/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto header = net::readImageHeader(bytes);
  if (header) FUZZ_CHECK(header->width > 0 && header->height > 0);
  for (const net::StillOptions& options : {net::StillOptions{}, net::StillOptions{2, 3, 5, 17, 9}}) {
    if (auto still = net::decodeStillImage(bytes, options)) {
      FUZZ_CHECK(still->width > 0 && still->height > 0 && still->frames.size() == 1);
      FUZZ_CHECK(still->frames[0].rgba.size() == static_cast<std::size_t>(still->width) * still->height * 4);
    }
  }
  // As the image downloader decodes: an animation within its smaller budget, or a still (a
  // large one reduced by the still decoder, above; left out here to keep each input quick).
  if (header && static_cast<std::uint64_t>(header->width) * static_cast<std::uint64_t>(header->height) <= 4000000) {
    if (auto network = net::decodeImage(bytes, net::kNetworkBudget)) {
      FUZZ_CHECK(network->frames.size() == 1 || network->byteCost() <= net::kNetworkBudget.animationBytes);
    }
    // As for a view: an animation's frames reduced as they decode, every one alike.
    net::DecodeBudget shown = net::kNetworkBudget;
    shown.keptAnimationPixels = 4096;
    if (auto kept = net::decodeImage(bytes, shown)) {
      FUZZ_CHECK(kept->width > 0 && kept->height > 0);
      for (const auto& frame : kept->frames) {
        FUZZ_CHECK(frame.rgba.size() == static_cast<std::size_t>(kept->width) * kept->height * 4);
      }
      FUZZ_CHECK(kept->frames.size() == 1 || kept->fullWidth == 0 || (kept->fullWidth >= kept->width && kept->fullHeight >= kept->height));
    }
  }
  auto decoded = net::decodeImage(bytes);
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
