#pragma once
// The player's stream bounds: the fields of a live stream that decide what decoding it
// costs, and how large each may be. A stream beyond them is refused before a decoder is
// opened or fed, so a broadcaster cannot make a viewer's player take gigabytes or a core by
// what its stream claims (a picture of 8208x8208 with 16 reference pictures is a few hundred
// KB on the wire and 2.5 GB in the decoder). A phone's stream fits well within them.
//
// The relay keeps the same table on its side (the client and the back end share no code);
// the README's "The player's stream bounds" says where the player applies them.
//
// Pure functions over bytes; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace media {

namespace streambounds {
inline constexpr int kMaxCodedWidth = 1920;   // from the SPS, in whole macroblocks, cropping ignored
inline constexpr int kMaxCodedHeight = 1920;  // either way round: a portrait stream is 1088x1920
inline constexpr std::int64_t kMaxCodedPixels = 1920 * 1088;  // 2,088,960
inline constexpr int kMaxRefFrames = 4;
inline constexpr int kMaxLevelIdc = 51;  // level 5.1
inline constexpr int kProfiles[] = {66, 77, 100};  // baseline, main, high
inline constexpr int kChromaFormatIdc = 1;  // 4:2:0
inline constexpr int kBitDepth = 8;         // luma and chroma
// Pictures coded as frames only (frame_mbs_only_flag): while a picture coded as two fields
// waits for its second field, the decoder keeps every SEI message of the packets in between,
// so a stream of SEI alone after a first field grows a viewer's memory by what it sends.
inline constexpr bool kFieldCoding = false;
inline constexpr int kMaxAacSampleRate = 48000;
inline constexpr int kMinAacChannels = 1;
inline constexpr int kMaxAacChannels = 2;
inline constexpr std::size_t kMaxScriptTagBytes = 64 * 1024;
inline constexpr int kMaxMetadataEntries = 64;
}  // namespace streambounds

// What an H.264 sequence parameter set says about the decoding's cost.
struct AvcSpsFields {
  int profileIdc = 0;
  int levelIdc = 0;
  int chromaFormatIdc = 1;
  int bitDepthLuma = 8;
  int bitDepthChroma = 8;
  std::uint64_t maxNumRefFrames = 0;
  std::uint64_t codedWidth = 0;   // pixels: macroblocks x 16
  std::uint64_t codedHeight = 0;  // pixels: map units x 16, twice that for field coding
  bool frameMbsOnly = true;       // false: pictures may be coded as fields
};

// Reads an SPS NAL unit (its header byte first, emulation prevention bytes still in) as far
// as the coded size. Nullopt when it is not an SPS or ends or breaks before that (an
// exp-Golomb code of more than 31 leading zeros, a value out of its range).
std::optional<AvcSpsFields> parseAvcSps(std::span<const std::uint8_t> nal);

// Empty when the SPS is within the bounds; else why not, in words for a log. An SPS with
// emulation prevention bytes is within only if it is read within with them left in too, as
// the decoder reads an SPS it cannot read otherwise.
std::string checkAvcSps(std::span<const std::uint8_t> nal);
std::string checkAvcSpsFields(const AvcSpsFields& sps);

// An H.264 decoder configuration as a stream carries it: an AVC decoder configuration
// record ("avcC", first byte 1), or Annex B NAL units with start codes (what a decoder takes
// when the first byte is not 1). Every SPS in it is checked; a record that does not hold
// together is refused. Empty when within the bounds.
std::string checkAvcDecoderConfiguration(std::span<const std::uint8_t> config);

// What an AAC AudioSpecificConfig says.
struct AacConfigFields {
  int objectType = 0;
  int sampleRate = 0;
  int channelConfiguration = 0;
  int extensionSampleRate = 0;  // of SBR or PS signalled explicitly; 0 when none
};
std::optional<AacConfigFields> parseAacAudioSpecificConfig(std::span<const std::uint8_t> config);
// Empty when within the bounds (a sample rate, and any extension's, up to 48 kHz; one or
// two channels, set in the configuration itself rather than by a program config element).
std::string checkAacAudioSpecificConfig(std::span<const std::uint8_t> config);

}  // namespace media
