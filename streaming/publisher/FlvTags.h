#pragma once
// The FLV-over-RTMP message bodies the publisher sends, as pure functions over bytes.
// Every writer writes at `pos`, never past `end`, and returns the position after what it
// wrote, or nullptr when it does not fit (a nullptr `pos` passes through). Any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

std::uint8_t* flv_write_u8(std::uint8_t* pos, const std::uint8_t* end, std::uint8_t value);
std::uint8_t* flv_write_u32_be(std::uint8_t* pos, const std::uint8_t* end, std::uint32_t value);
// AMF0 string without a type marker: 16-bit big-endian length, then the bytes.
std::uint8_t* flv_write_amf_string(std::uint8_t* pos, const std::uint8_t* end, std::string_view text);
// AMF0 number: 00, then the IEEE-754 double, big-endian.
std::uint8_t* flv_write_amf_number(std::uint8_t* pos, const std::uint8_t* end, double value);
// AMF0 boolean: 01, then 0 or 1.
std::uint8_t* flv_write_amf_bool(std::uint8_t* pos, const std::uint8_t* end, bool value);

namespace flv {

// The "@setDataFrame" / "onMetaData" record (367 bytes). 0 when it does not fit.
std::size_t buildMetadata(std::uint8_t* out, std::size_t capacity, std::int32_t width, std::int32_t height,
                          std::int32_t frameRate, std::int32_t bitRate);
// The AVC sequence header: 17 00 00 00 00, then the decoder configuration record with
// profile, compatibility and level taken from the SPS, 0xFF (4-byte lengths), 0xE1 (one
// SPS), the SPS, one PPS. 0 when a set is missing, too short or does not fit.
std::size_t buildAvcSequenceHeader(std::uint8_t* out, std::size_t capacity, const std::uint8_t* sps,
                                   std::size_t spsLength, const std::uint8_t* pps, std::size_t ppsLength);
// The AAC sequence header: AF 00 and the AudioSpecificConfig of AAC-LC at the given rate
// and channel count. 0 for a rate without a sampling-frequency index.
std::size_t buildAacSequenceHeader(std::uint8_t* out, std::size_t capacity, std::int32_t sampleRate,
                                   std::int32_t channels);
// The 5-byte head of a video tag: 17 (key) or 27, 01 (NAL units), composition time 00 00 42.
constexpr std::size_t kVideoTagHeadSize = 5;
void writeVideoTagHead(std::uint8_t* out, bool isKeyFrame);
// The 2-byte head of an audio tag: AF 01 (raw AAC).
constexpr std::size_t kAudioTagHeadSize = 2;
void writeAudioTagHead(std::uint8_t* out);
// The sampling-frequency index of a rate, or -1.
int aacSampleRateIndex(std::int32_t sampleRate);

}  // namespace flv
