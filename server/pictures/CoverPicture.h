#pragma once
// The cover picture of a live broadcast, taken from its own stream: the relay's newest key
// frame (an FLV video tag body holding length-prefixed H.264 units) decoded with the AVC
// configuration it came with (libavcodec), scaled to at most `maxSide` on its longer side
// and written as a JPEG (libjpeg). Pure function over bytes; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kwlserver {

class CoverPicture {
 public:
  static constexpr int kMaxDecodedSide = 8192;

  // JPEG bytes, or nullopt with the reason in `why`: a tag that is not an AVC sequence
  // header or key frame, a configuration or picture that does not decode, a picture larger
  // than kMaxDecodedSide.
  static std::optional<std::string> jpegFromKeyFrame(std::span<const std::uint8_t> videoConfigTag,
                                                     std::span<const std::uint8_t> keyFrameTag, int maxSide,
                                                     std::string* why = nullptr);
};

}  // namespace kwlserver
