/*
 * Serialises FLV message bodies and the AMF0 values inside them into buffers the caller owns. The
 * flv_write_* functions are chained: each takes the position the previous one returned, and a
 * nullptr from the first that finds no room passes through the rest, so buildMetadata tests the
 * result once, at its end. The sequence-header builders instead check their input and the whole
 * capacity first, then write without further checks. The two tag-head writers take no capacity, so
 * the caller must provide the bytes. No state is kept between calls.
 */
#include "streaming/publisher/FlvTags.h"

#include <bit>
#include <cstring>

std::uint8_t* flv_write_u8(std::uint8_t* pos, const std::uint8_t* end, std::uint8_t value) {
  if (!pos || end - pos < 1) return nullptr;
  *pos = value;
  return pos + 1;
}

std::uint8_t* flv_write_u32_be(std::uint8_t* pos, const std::uint8_t* end, std::uint32_t value) {
  if (!pos || end - pos < 4) return nullptr;
  pos[0] = static_cast<std::uint8_t>(value >> 24);
  pos[1] = static_cast<std::uint8_t>(value >> 16);
  pos[2] = static_cast<std::uint8_t>(value >> 8);
  pos[3] = static_cast<std::uint8_t>(value);
  return pos + 4;
}

std::uint8_t* flv_write_amf_string(std::uint8_t* pos, const std::uint8_t* end, std::string_view text) {
  // The prefix has 16 bits, so the length is masked once and then used for the prefix, the room
  // check and the copy, which therefore agree.
  const std::size_t length = text.size() & 0xFFFF;
  if (!pos || static_cast<std::size_t>(end - pos) < 2 + length) return nullptr;
  pos[0] = static_cast<std::uint8_t>(length >> 8);
  pos[1] = static_cast<std::uint8_t>(length);
  std::memcpy(pos + 2, text.data(), length);
  return pos + 2 + length;
}

std::uint8_t* flv_write_amf_number(std::uint8_t* pos, const std::uint8_t* end, double value) {
  if (!pos || end - pos < 9) return nullptr;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  pos[0] = 0x00;
  // The shift runs from 56 down to 0, which puts the highest byte first on any host: 1.0 becomes
  // 3F F0 and six zero bytes.
  for (int i = 0; i < 8; ++i) pos[1 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  return pos + 9;
}

std::uint8_t* flv_write_amf_bool(std::uint8_t* pos, const std::uint8_t* end, bool value) {
  if (!pos || end - pos < 2) return nullptr;
  pos[0] = 0x01;
  pos[1] = value ? 1 : 0;
  return pos + 2;
}

namespace flv {

namespace {
// A property key carries no type marker, so the string marker 02 goes between key and value.
// numberValue needs no such step because flv_write_amf_number writes its own marker.
std::uint8_t* stringValue(std::uint8_t* p, const std::uint8_t* end, std::string_view key, std::string_view value) {
  p = flv_write_amf_string(p, end, key);
  p = flv_write_u8(p, end, 0x02);
  return flv_write_amf_string(p, end, value);
}
std::uint8_t* numberValue(std::uint8_t* p, const std::uint8_t* end, std::string_view key, double value) {
  return flv_write_amf_number(flv_write_amf_string(p, end, key), end, value);
}
}  // namespace

std::size_t buildMetadata(std::uint8_t* out, std::size_t capacity, std::int32_t width, std::int32_t height,
                          std::int32_t frameRate, std::int32_t bitRate) {
  const std::uint8_t* end = out + capacity;
  std::uint8_t* p = flv_write_u8(out, end, 0x02);
  p = flv_write_amf_string(p, end, "@setDataFrame");
  p = flv_write_u8(p, end, 0x02);
  p = flv_write_amf_string(p, end, "onMetaData");
  p = flv_write_u8(p, end, 0x03);
  p = stringValue(p, end, "author", "kwl");
  p = stringValue(p, end, "copyright", "MZRT");
  p = stringValue(p, end, "presetname", "Custom");
  p = numberValue(p, end, "width", width);
  p = numberValue(p, end, "height", height);
  p = numberValue(p, end, "framerate", frameRate);
  p = stringValue(p, end, "videocodecid", "avc1");
  p = numberValue(p, end, "videodatarate", bitRate);
  p = numberValue(p, end, "avclevel", -1);
  p = numberValue(p, end, "avcprofile", 66);
  p = numberValue(p, end, "videokeyframe_frequency", 3);
  p = numberValue(p, end, "audiocodecid", 10);
  p = numberValue(p, end, "audiodatarate", 64000);
  p = numberValue(p, end, "audiosamplerate", 44100);
  p = numberValue(p, end, "audiosamplesize", 16);
  p = flv_write_amf_bool(flv_write_amf_string(p, end, "stereo"), end, false);
  // An empty key (00 00) followed by 09 is the AMF0 end of the object that the 03 marker opened.
  p = flv_write_amf_string(p, end, "");
  p = flv_write_u8(p, end, 0x09);
  return p ? static_cast<std::size_t>(p - out) : 0;
}

std::size_t buildAvcSequenceHeader(std::uint8_t* out, std::size_t capacity, const std::uint8_t* sps,
                                   std::size_t spsLength, const std::uint8_t* pps, std::size_t ppsLength) {
  // Bytes 1 to 3 of the SPS are read below, hence the minimum of 4, and each length must fit its
  // 16-bit field.
  if (!sps || !pps || spsLength < 4 || ppsLength < 1 || spsLength > 0xFFFF || ppsLength > 0xFFFF) return 0;
  // The 16 fixed bytes are the 11 of the head, two for the SPS length, one for the PPS count and
  // two for the PPS length; sets of 10 and 4 bytes need 30.
  if (capacity < spsLength + ppsLength + 16) return 0;
  std::uint8_t* p = out;
  const std::uint8_t head[] = {0x17, 0x00, 0x00, 0x00, 0x00, 0x01, sps[1], sps[2], sps[3], 0xFF, 0xE1};
  std::memcpy(p, head, sizeof head);
  p += sizeof head;
  *p++ = static_cast<std::uint8_t>(spsLength >> 8);
  *p++ = static_cast<std::uint8_t>(spsLength);
  std::memcpy(p, sps, spsLength);
  p += spsLength;
  *p++ = 0x01;
  *p++ = static_cast<std::uint8_t>(ppsLength >> 8);
  *p++ = static_cast<std::uint8_t>(ppsLength);
  std::memcpy(p, pps, ppsLength);
  p += ppsLength;
  return static_cast<std::size_t>(p - out);
}

// The position in the table is the index that the AAC configuration carries, so the order must not
// change; 44100 gives 4.
int aacSampleRateIndex(std::int32_t sampleRate) {
  static constexpr std::int32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                            22050, 16000, 12000, 11025, 8000,  7350};
  for (int i = 0; i < static_cast<int>(std::size(kRates)); ++i) {
    if (kRates[i] == sampleRate) return i;
  }
  return -1;
}

std::size_t buildAacSequenceHeader(std::uint8_t* out, std::size_t capacity, std::int32_t sampleRate,
                                   std::int32_t channels) {
  const int index = aacSampleRateIndex(sampleRate);
  if (index < 0 || channels < 1 || channels > 7 || capacity < 4) return 0;
  constexpr unsigned kAacLowComplexity = 2;
  // Five bits of object type, four of rate index, four of channels, three zero bits: 44,100 Hz
  // mono is 0x1000 + 0x200 + 0x08 = 0x1208, stored as 12 08.
  const unsigned config = kAacLowComplexity << 11 | static_cast<unsigned>(index) << 7 | static_cast<unsigned>(channels) << 3;
  out[0] = 0xAF;
  out[1] = 0x00;
  out[2] = static_cast<std::uint8_t>(config >> 8);
  out[3] = static_cast<std::uint8_t>(config);
  return 4;
}

void writeVideoTagHead(std::uint8_t* out, bool isKeyFrame) {
  out[0] = isKeyFrame ? 0x17 : 0x27;
  out[1] = 0x01;
  out[2] = 0x00;
  out[3] = 0x00;
  out[4] = 0x42;
}

void writeAudioTagHead(std::uint8_t* out) {
  out[0] = 0xAF;
  out[1] = 0x01;
}

}  // namespace flv
