#pragma once
// One piece of a viewer's HTTP-FLV stream (a tag, or a viewer's preamble) serialised once
// as the HTTP/1.1 chunk that carries it: "<size in hex>\r\n", the FLV bytes, "\r\n". The
// relay builds each tag's chunk once and writes the same bytes to every viewer. A value;
// any thread once built.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "server/live/FlvFormat.h"

namespace live {

class FlvChunk {
 public:
  // A tag (appendFlvTag); nullptr when its body is too large for the tag's size field.
  static std::shared_ptr<const FlvChunk> tag(std::uint8_t type, std::uint32_t timestampMs,
                                             std::span<const std::uint8_t> body);
  // FLV bytes as they are (a file header followed by tags); nullptr for none, as an empty
  // chunk would end the body.
  static std::shared_ptr<const FlvChunk> bytes(std::span<const std::uint8_t> flv);

  // The whole chunk, as written to the socket.
  std::span<const std::uint8_t> wire() const { return wire_; }
  // The FLV bytes inside it.
  std::span<const std::uint8_t> flv() const {
    return std::span<const std::uint8_t>(wire_).subspan(headerSize_, wire_.size() - headerSize_ - 2);
  }

 private:
  FlvChunk() = default;
  // Starts `wire_` with the chunk header of a chunk of `size` bytes.
  void begin(std::size_t size);
  void end();

  Bytes wire_;
  std::size_t headerSize_ = 0;
};

// The chunk that ends a chunked body ("0\r\n\r\n").
std::span<const std::uint8_t> lastHttpChunk();

}  // namespace live
