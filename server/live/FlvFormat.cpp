/*
 * Writes FLV file headers and tags as big-endian bytes, and sorts incoming tags by the first bytes
 * of their bodies. Script tags are matched by their leading AMF0 string, after any "@setDataFrame"
 * wrapper has been stepped over. The functions keep no state between calls.
 */
#include "server/live/FlvFormat.h"

#include <algorithm>
#include <string_view>

namespace live {

namespace {

constexpr std::uint8_t kAmfString = 0x02;
constexpr int kCodecAvc = 7;
constexpr int kSoundAac = 10;

void putU24(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void putU32(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  putU24(out, v);
}

// Whether `body` starts with an AMF0 string value equal to `name`; the bytes it takes.
std::size_t amfStringPrefix(std::span<const std::uint8_t> body, std::string_view name) {
  // Three bytes precede the characters, a marker and a two-byte length; this test also makes the
  // reads below valid. "onMetaData" takes 13 bytes in all.
  if (body.size() < 3 + name.size() || body[0] != kAmfString) return 0;
  const std::size_t length = static_cast<std::size_t>(body[1]) << 8 | body[2];
  if (length != name.size()) return 0;
  if (!std::equal(name.begin(), name.end(), body.begin() + 3)) return 0;
  return 3 + length;
}

}  // namespace

Bytes flvFileHeader(bool hasAudio, bool hasVideo) {
  const std::uint8_t flags = static_cast<std::uint8_t>((hasAudio ? 0x04 : 0) | (hasVideo ? 0x01 : 0));
  // The 9 is the header's own length; the last four zeros are the size of the tag before the
  // first, which does not exist.
  return Bytes{'F', 'L', 'V', 0x01, flags, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00};
}

bool appendFlvTag(Bytes& out, std::uint8_t type, std::uint32_t timestampMs, std::span<const std::uint8_t> body) {
  // Tested before anything is written, so a refusal leaves `out` as it was.
  if (body.size() > kFlvMaxBodySize) return false;
  out.reserve(out.size() + kFlvTagHeaderSize + body.size() + kFlvTagTrailerSize);
  out.push_back(type);
  putU24(out, static_cast<std::uint32_t>(body.size()));
  putU24(out, timestampMs & 0xFFFFFF);
  // The time's top byte follows its low three: 0x01234567 is stored as 23 45 67 01.
  out.push_back(static_cast<std::uint8_t>(timestampMs >> 24));
  putU24(out, 0);
  out.insert(out.end(), body.begin(), body.end());
  // The trailer leaves out its own four bytes: a 5-byte body gives 11 + 5 = 16.
  putU32(out, static_cast<std::uint32_t>(kFlvTagHeaderSize + body.size()));
  return true;
}

FlvTagKind classifyFlvTag(std::uint8_t type, std::span<const std::uint8_t> body) {
  switch (type) {
    case kFlvVideoTag: {
      if (body.empty()) return FlvTagKind::Unknown;
      const int frameType = body[0] >> 4;
      const int codec = body[0] & 0x0F;
      if (codec == kCodecAvc) {
        if (body.size() < 2) return FlvTagKind::Unknown;
        // Must come before the frame type test: a configuration usually starts with 0x17, frame
        // type 1, and would pass for a key frame.
        if (body[1] == 0) return FlvTagKind::VideoConfig;
        if (body[1] == 2) return FlvTagKind::VideoEndOfSequence;
      }
      if (frameType == 1) return FlvTagKind::VideoKeyFrame;
      return FlvTagKind::VideoFrame;
    }
    case kFlvAudioTag: {
      if (body.empty()) return FlvTagKind::Unknown;
      if ((body[0] >> 4) == kSoundAac) {
        if (body.size() < 2) return FlvTagKind::Unknown;
        if (body[1] == 0) return FlvTagKind::AudioConfig;
      }
      return FlvTagKind::AudioFrame;
    }
    case kFlvScriptTag:
      return amfStringPrefix(unwrapSetDataFrame(body), "onMetaData") ? FlvTagKind::Metadata : FlvTagKind::Script;
    default:
      return FlvTagKind::Unknown;
  }
}

std::span<const std::uint8_t> unwrapSetDataFrame(std::span<const std::uint8_t> body) {
  // Zero can only mean no match, as a match takes at least three bytes.
  const std::size_t skip = amfStringPrefix(body, "@setDataFrame");
  return skip ? body.subspan(skip) : body;
}

}  // namespace live
