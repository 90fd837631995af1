#pragma once
// The bounds of what a live stream may ask of its viewers' decoders, and a pure checker of
// the parts of an FLV stream that set that cost: the H.264 sequence parameter sets (in the
// AVC decoder configuration record, and any a picture carries in band), the AAC
// AudioSpecificConfig, and the onMetaData script tag. A phone's stream fits well within
// them; the player holds its input to the same values.
//
//   field                                       bound
//   coded width, height (SPS, cropping ignored) each <= 1920, width x height <= 1920 x 1088
//   max_num_ref_frames                          <= 4
//   level_idc                                   <= 51 (5.1)
//   profile_idc                                 66, 77 or 100 (baseline, main, high)
//   chroma_format_idc                           1 (4:2:0)
//   bit depth (luma, chroma)                    8
//   frame_mbs_only_flag                         1 (pictures coded as frames, not fields)
//   AAC sampling frequency                      <= 48,000 Hz
//   AAC channels                                1 or 2
//   script tag size                             <= 64 KiB
//   onMetaData entries                          <= 64
//
// Video other than H.264 and sound other than AAC cannot be held to the table, so a stream
// carrying them leaves it too.
//
// Every function reads only the bytes it is given, bounds every count before it loops, and
// answers with the reason a piece leaves the table (empty when it is within). Any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace live {

struct StreamBounds {
  static constexpr std::uint32_t kMaxCodedWidth = 1920;
  static constexpr std::uint32_t kMaxCodedHeight = 1920;
  static constexpr std::uint64_t kMaxCodedPixels = 1920u * 1088u;  // 2,088,960
  static constexpr std::uint32_t kMaxRefFrames = 4;
  static constexpr std::uint32_t kMaxLevelIdc = 51;
  static constexpr std::uint32_t kMaxAacSampleRate = 48000;
  static constexpr std::uint32_t kMaxAacChannels = 2;
  static constexpr std::size_t kMaxScriptTagBytes = 64 * 1024;
  static constexpr std::size_t kMaxMetadataEntries = 64;
  // A picture coded as two fields keeps the decoder holding every SEI message that comes
  // between them, so a stream of SEI after a first field would grow a viewer's memory.
  static constexpr bool kFieldCoding = false;
  static constexpr bool allowedProfile(std::uint32_t profileIdc) {
    return profileIdc == 66 || profileIdc == 77 || profileIdc == 100;
  }
};

// The fields of an H.264 sequence parameter set that decide what decoding it costs.
struct SpsFields {
  std::uint32_t profileIdc = 0;
  std::uint32_t levelIdc = 0;
  std::uint32_t chromaFormatIdc = 1;
  std::uint32_t bitDepthLuma = 8;
  std::uint32_t bitDepthChroma = 8;
  std::uint32_t maxNumRefFrames = 0;
  std::uint32_t codedWidth = 0;   // pixels, from the macroblock count
  std::uint32_t codedHeight = 0;  // pixels, frames (twice the map units of a field stream)
  bool frameMbsOnly = true;       // false: pictures may be coded as fields
};

// Parses an SPS NAL unit (its one-byte header first, emulation prevention bytes still in)
// up to the coded size; nullopt with `error` set when it is cut short, not an SPS, or holds
// values no SPS may hold.
std::optional<SpsFields> parseSps(std::span<const std::uint8_t> nal, std::string* error = nullptr);

// Why the SPS's fields leave the table; empty when they are within.
std::string spsOutsideBounds(const SpsFields& sps);

// An AVC decoder configuration record (the body of an FLV AVC sequence header after its
// five-byte video header): every SPS in it must parse and lie within the table. On success
// `nalLengthSize` (when given) gets the size of the length field before each NAL unit of
// the pictures that follow.
std::string checkAvcConfigurationRecord(std::span<const std::uint8_t> record, int* nalLengthSize = nullptr);

// The NAL units of one picture (length-prefixed with `nalLengthSize` bytes): every SPS
// among them must lie within the table. A picture whose lengths overrun it, or that carries
// more than 4 SPSs, is refused.
std::string checkAvcPicture(std::span<const std::uint8_t> nalUnits, int nalLengthSize);

// The fields of an AudioSpecificConfig that decide what decoding it costs.
struct AacFields {
  std::uint32_t objectType = 0;
  std::uint32_t sampleRate = 0;     // the core's, in Hz
  std::uint32_t extensionRate = 0;  // SBR's output rate when signalled, in Hz
  std::uint32_t channelConfiguration = 0;
};
std::optional<AacFields> parseAudioSpecificConfig(std::span<const std::uint8_t> config, std::string* error = nullptr);
std::string checkAudioSpecificConfig(std::span<const std::uint8_t> config);

// An onMetaData script tag body (after any "@setDataFrame"): its size and its top-level
// entries, counted by walking the AMF0 values (the count an ECMA array declares is not
// believed), nested at most a few levels.
std::string checkMetadataTag(std::span<const std::uint8_t> body);

// Holds one stream to the table tag by tag, remembering the NAL length size of its AVC
// configuration. check() answers why a tag leaves the table (empty when it is within); a
// tag it refuses must not be passed on, and neither one it sets `skip` for (an H.264
// picture before any configuration, which no viewer could decode). One thread at a time.
class StreamGuard {
 public:
  std::string check(std::uint8_t type, std::span<const std::uint8_t> body, bool* skip = nullptr);

 private:
  int nalLengthSize_ = 0;  // 0 until an AVC configuration has been accepted
};

}  // namespace live
