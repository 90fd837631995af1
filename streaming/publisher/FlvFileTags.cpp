/*
 * Builds FLV framing and metadata by threading one write position through small bounded writers. A
 * failed write turns the position into nullptr, which later writes pass along, so callers need to
 * test only the final result. For a whole tag, the head, body and trailer are written in that
 * order with the same body size.
 */
#include "streaming/publisher/FlvFileTags.h"

#include <string_view>

#include "streaming/publisher/FlvTags.h"

namespace flv {

namespace {
std::uint8_t* writeU24(std::uint8_t* p, const std::uint8_t* end, std::uint32_t value) {
  p = flv_write_u8(p, end, static_cast<std::uint8_t>(value >> 16));
  p = flv_write_u8(p, end, static_cast<std::uint8_t>(value >> 8));
  return flv_write_u8(p, end, static_cast<std::uint8_t>(value));
}
std::uint8_t* number(std::uint8_t* p, const std::uint8_t* end, std::string_view key, double value) {
  return flv_write_amf_number(flv_write_amf_string(p, end, key), end, value);
}
}  // namespace

std::uint8_t* writeFileHeader(std::uint8_t* pos, const std::uint8_t* end, std::uint8_t flags) {
  for (std::uint8_t b : {std::uint8_t{'F'}, std::uint8_t{'L'}, std::uint8_t{'V'}, std::uint8_t{1}}) {
    pos = flv_write_u8(pos, end, b);
  }
  pos = flv_write_u8(pos, end, flags);
  // The 4-byte size field brings the header to 9 bytes; the zero after it makes 13.
  pos = flv_write_u32_be(pos, end, 9);
  return flv_write_u32_be(pos, end, 0);
}

std::uint8_t* writeTagHead(std::uint8_t* pos, const std::uint8_t* end, std::uint8_t type, std::size_t bodySize,
                           std::uint32_t time) {
  if (bodySize > kMaxTagBodySize) return nullptr;
  pos = flv_write_u8(pos, end, type);
  pos = writeU24(pos, end, static_cast<std::uint32_t>(bodySize));
  // The low 24 bits go first and the top byte follows: 0x01020304 is stored as 02 03 04 01.
  pos = writeU24(pos, end, time & 0xFFFFFF);
  pos = flv_write_u8(pos, end, static_cast<std::uint8_t>(time >> 24));
  return writeU24(pos, end, 0);
}

std::uint8_t* writeTagTrailer(std::uint8_t* pos, const std::uint8_t* end, std::size_t bodySize) {
  // Counts the head but not these four bytes: a 100-byte body gives 111, stored as 00 00 00 6F.
  return flv_write_u32_be(pos, end, static_cast<std::uint32_t>(kTagHeadSize + bodySize));
}

std::size_t buildEcmaMetadata(std::uint8_t* out, std::size_t capacity, std::int32_t width, std::int32_t height,
                              std::int32_t videoBitRate) {
  const std::uint8_t* end = out + capacity;
  // String values need this type marker, while the keys below are written without one.
  std::uint8_t* p = flv_write_u8(out, end, 0x02);
  p = flv_write_amf_string(p, end, "onMetaData");
  p = flv_write_u8(p, end, 0x08);
  // This count must match the entries written below, so adding or removing one means changing it.
  p = flv_write_u32_be(p, end, 12);
  p = number(p, end, "duration", 0);
  p = number(p, end, "width", width);
  p = number(p, end, "height", height);
  // Integer division drops the fraction before the value becomes a double: 1500000 gives 1464.
  p = number(p, end, "videodatarate", videoBitRate / 1024);
  p = number(p, end, "videocodecid", 7);
  p = number(p, end, "audiodatarate", 62);
  p = number(p, end, "audiosamplerate", 44100);
  p = number(p, end, "audiosamplesize", 16);
  p = flv_write_amf_bool(flv_write_amf_string(p, end, "stereo"), end, true);
  p = number(p, end, "audiocodecid", 10);
  p = flv_write_amf_string(p, end, "encoder");
  p = flv_write_u8(p, end, 0x02);
  p = flv_write_amf_string(p, end, "Lavf56.40.101");
  p = number(p, end, "filesize", 0);
  // An empty key (00 00) and the end marker 09 close the array.
  p = writeU24(p, end, 0x000009);
  return p ? static_cast<std::size_t>(p - out) : 0;
}

}  // namespace flv
