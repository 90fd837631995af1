#pragma once
// Whole FLV tags as a file holds them (and as librtmp's FLV-writing call takes them): the
// 11-byte tag head, the body, the 4-byte previous-tag size; and the ECMA-array onMetaData
// body. Pure functions over bytes, bounded like the writers of FlvTags.h: each writes at
// `pos`, never past `end`, and returns the position after what it wrote, or nullptr when
// it does not fit (a nullptr `pos` passes through). Any thread.
#include <cstddef>
#include <cstdint>

namespace flv {

constexpr std::size_t kTagHeadSize = 11;
constexpr std::size_t kTagTrailerSize = 4;
constexpr std::size_t kFileHeaderSize = 13;
constexpr std::uint8_t kTagAudio = 0x08;
constexpr std::uint8_t kTagVideo = 0x09;
constexpr std::uint8_t kTagScript = 0x12;
// The largest body a tag head can announce (24 bits).
constexpr std::size_t kMaxTagBodySize = 0xFFFFFF;

// The 13-byte file header: "FLV", version 1, the given flags (4 audio, 1 video), header
// size 9, then the first previous-tag size 0.
std::uint8_t* writeFileHeader(std::uint8_t* pos, const std::uint8_t* end, std::uint8_t flags);
// Type, 24-bit body size, the time in FLV order (lower 24 bits big-endian, then the upper
// 8 bits), stream id 0. A body size above kMaxTagBodySize does not fit.
std::uint8_t* writeTagHead(std::uint8_t* pos, const std::uint8_t* end, std::uint8_t type, std::size_t bodySize,
                           std::uint32_t time);
// The previous-tag size after a body: 11 + bodySize, big-endian.
std::uint8_t* writeTagTrailer(std::uint8_t* pos, const std::uint8_t* end, std::size_t bodySize);

// The onMetaData body as an ECMA array of 12 entries: duration 0, width, height,
// videodatarate (videoBitRate / 1024), videocodecid 7, audiodatarate 62, audiosamplerate
// 44100, audiosamplesize 16, stereo true, audiocodecid 10, encoder "Lavf56.40.101",
// filesize 0. Returns its length, or 0 when it does not fit in `capacity`.
std::size_t buildEcmaMetadata(std::uint8_t* out, std::size_t capacity, std::int32_t width, std::int32_t height,
                              std::int32_t videoBitRate);

}  // namespace flv
