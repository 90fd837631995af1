/*
 * Builds a chunk in one buffer: begin writes the size line, the factory appends the payload, and
 * end closes it. The size goes out first, so it must equal the bytes appended afterwards.
 */
#include "server/live/FlvChunk.h"

namespace live {

void FlvChunk::begin(std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  char digits[16];
  std::size_t count = 0;
  do {
    // Digits come out lowest first and are written in reverse: 26 gives 'a', '1', then "1a".
    digits[count++] = kHex[size & 0x0F];
    size >>= 4;
  } while (size != 0);
  while (count > 0) wire_.push_back(static_cast<std::uint8_t>(digits[--count]));
  wire_.push_back('\r');
  wire_.push_back('\n');
  // flv() cuts the payload out from this position.
  headerSize_ = wire_.size();
}

void FlvChunk::end() {
  wire_.push_back('\r');
  wire_.push_back('\n');
}

std::shared_ptr<const FlvChunk> FlvChunk::tag(std::uint8_t type, std::uint32_t timestampMs,
                                              std::span<const std::uint8_t> body) {
  if (body.size() > kFlvMaxBodySize) return nullptr;
  std::shared_ptr<FlvChunk> chunk(new FlvChunk());
  const std::size_t size = kFlvTagHeaderSize + body.size() + kFlvTagTrailerSize;
  // Twelve spare bytes hold two line ends and up to eight size digits, avoiding a reallocation.
  chunk->wire_.reserve(size + 12);
  chunk->begin(size);
  appendFlvTag(chunk->wire_, type, timestampMs, body);
  chunk->end();
  return chunk;
}

std::shared_ptr<const FlvChunk> FlvChunk::bytes(std::span<const std::uint8_t> flv) {
  if (flv.empty()) return nullptr;  // an empty chunk would end the body
  std::shared_ptr<FlvChunk> chunk(new FlvChunk());
  chunk->wire_.reserve(flv.size() + 12);
  chunk->begin(flv.size());
  chunk->wire_.insert(chunk->wire_.end(), flv.begin(), flv.end());
  chunk->end();
  return chunk;
}

std::span<const std::uint8_t> lastHttpChunk() {
  static constexpr std::uint8_t kLast[] = {'0', '\r', '\n', '\r', '\n'};
  return kLast;
}

}  // namespace live
