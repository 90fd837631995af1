/*
 * Collects input in one buffer and cuts whole tags from its front, moving an offset past each and
 * erasing the used bytes after the pass. Tag bodies point into that buffer, so a handler must not
 * call feed() on the same parser. An error is kept and ends all further parsing.
 */
#include "server/live/FlvStreamParser.h"

#include "server/live/FlvFormat.h"

namespace live {

namespace {
constexpr std::size_t kFileHeaderSize = 9;
constexpr std::size_t kMaxHeaderSize = 1024;

std::uint32_t u24(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]; }
std::uint32_t u32(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) << 24 | u24(p + 1); }
}  // namespace

bool FlvStreamParser::feed(std::span<const std::uint8_t> data, const TagHandler& onTag) {
  if (failed()) return false;
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  const bool ok = parse(onTag);
  // Keep only the unfinished rest; a large body arriving in pieces is copied once per piece.
  if (consumed_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
    consumed_ = 0;
  }
  if (!ok) buffer_.clear();
  return ok;
}

bool FlvStreamParser::parse(const TagHandler& onTag) {
  if (!headerRead_) {
    if (pendingBytes() < kFileHeaderSize) return true;
    const std::uint8_t* p = buffer_.data() + consumed_;
    if (p[0] != 'F' || p[1] != 'L' || p[2] != 'V') return fail("not an FLV stream (no FLV signature)");
    if (p[3] != 1) return fail("unsupported FLV version " + std::to_string(p[3]));
    const std::uint32_t headerSize = u32(p + 5);
    if (headerSize < kFileHeaderSize || headerSize > kMaxHeaderSize) {
      return fail("FLV header size " + std::to_string(headerSize) + " out of range");
    }
    // The header and the first previous-tag size.
    if (pendingBytes() < headerSize + kFlvTagTrailerSize) return true;
    headerFlags_ = p[4];
    headerRead_ = true;
    consumed_ += headerSize + kFlvTagTrailerSize;
  }
  for (;;) {
    if (pendingBytes() < kFlvTagHeaderSize) return true;
    const std::uint8_t* p = buffer_.data() + consumed_;
    const std::size_t bodySize = u24(p + 1);
    // Decided from the 11 header bytes alone, so an oversized tag fails without waiting for its
    // body.
    if (bodySize > maxBodyBytes_) {
      return fail("FLV tag of " + std::to_string(bodySize) + " bytes is over the limit of " +
                  std::to_string(maxBodyBytes_));
    }
    // A 100-byte body makes 11 + 100 + 4 = 115 bytes; with fewer at hand the tag stays buffered
    // for the next feed().
    const std::size_t whole = kFlvTagHeaderSize + bodySize + kFlvTagTrailerSize;
    if (pendingBytes() < whole) return true;
    Tag tag;
    // Bit 0x20 marks a filtered tag: 0x09 gives type 9, 0x29 gives 0.
    tag.type = (p[0] & 0x20) ? 0 : static_cast<std::uint8_t>(p[0] & 0x1F);
    // The fourth byte is the top one: 00 00 10 followed by 01 gives 0x01000010.
    tag.timestampMs = u24(p + 4) | static_cast<std::uint32_t>(p[7]) << 24;
    tag.body = std::span<const std::uint8_t>(p + kFlvTagHeaderSize, bodySize);
    consumed_ += whole;
    onTag(tag);
  }
}

// The message must not be empty, since failed() tests for that.
bool FlvStreamParser::fail(std::string message) {
  error_ = std::move(message);
  return false;
}

}  // namespace live
