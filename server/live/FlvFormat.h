#pragma once
// FLV as the relay reads and writes it, as pure functions over bytes: the file header,
// one serialised tag, what a tag carries, and the "@setDataFrame" wrapper some publishers
// put around onMetaData. Any thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace live {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kFlvAudioTag = 8;
inline constexpr std::uint8_t kFlvVideoTag = 9;
inline constexpr std::uint8_t kFlvScriptTag = 18;
// The file header (9 bytes) followed by the first previous-tag size (0).
inline constexpr std::size_t kFlvHeaderSize = 13;
// Tag header before the body, and the previous-tag size after it.
inline constexpr std::size_t kFlvTagHeaderSize = 11;
inline constexpr std::size_t kFlvTagTrailerSize = 4;
// The largest body the 24-bit size field can describe.
inline constexpr std::size_t kFlvMaxBodySize = 0xFFFFFF;

// What a tag carries, for the relay's bookkeeping. Zero means not understood.
enum class FlvTagKind : std::uint8_t {
  Unknown = 0,
  Metadata,     // script data named onMetaData
  Script,       // any other script data
  VideoConfig,  // AVC sequence header (decoder configuration record)
  VideoKeyFrame,
  VideoFrame,
  VideoEndOfSequence,
  AudioConfig,  // AAC sequence header (AudioSpecificConfig)
  AudioFrame,
};

// "FLV", version 1, the audio and video flags, header size 9, then 00 00 00 00.
Bytes flvFileHeader(bool hasAudio, bool hasVideo);

// Appends one whole tag to `out`: type, 24-bit body size, 24-bit time stamp and its upper
// 8 bits, stream id 0, the body, then the previous-tag size (11 + body size). False, with
// `out` unchanged, when the body is longer than the size field allows.
bool appendFlvTag(Bytes& out, std::uint8_t type, std::uint32_t timestampMs, std::span<const std::uint8_t> body);

FlvTagKind classifyFlvTag(std::uint8_t type, std::span<const std::uint8_t> body);

// The body without a leading "@setDataFrame" string, so that it starts with "onMetaData";
// any other body as it is.
std::span<const std::uint8_t> unwrapSetDataFrame(std::span<const std::uint8_t> body);

}  // namespace live
