/*
 * Reads just enough of an H.264 SPS or an AAC configuration to learn what decoding would cost, and
 * words the first value beyond the streambounds limits as a refusal. Parsing and judging are kept
 * apart: the parsers answer nullopt for bytes they cannot read, while the check functions answer
 * an empty string for acceptance. checkAvcDecoderConfiguration finds the SPS units in either
 * container form and hands each to checkAvcSps, which parses it and then compares its fields.
 * Nothing is kept between calls.
 */
#include "platform/media/StreamBounds.h"

#include <algorithm>
#include <vector>

namespace media {

namespace {

// Bits of a NAL unit's payload, emulation prevention bytes (00 00 03) taken out as read.
class BitReader {
 public:
  // `asWritten`: the emulation prevention bytes read as payload.
  explicit BitReader(std::span<const std::uint8_t> bytes, bool asWritten = false) {
    // `zeros` is the run of zero bytes just before `b`. It restarts after a dropped 03, so 00 00
    // 03 00 00 03 loses both 03 bytes and leaves four zeros.
    rbsp_.reserve(bytes.size());
    int zeros = 0;
    for (const std::uint8_t b : bytes) {
      if (!asWritten && zeros >= 2 && b == 3) {
        zeros = 0;
        continue;
      }
      zeros = b == 0 ? zeros + 1 : 0;
      rbsp_.push_back(b);
    }
  }
  // Takes the most significant bit of each byte first. At the end of the data it fails and leaves
  // `out` and the position as they were.
  bool bit(std::uint32_t& out) {
    if (at_ >= rbsp_.size() * 8) return false;
    out = (rbsp_[at_ / 8] >> (7 - at_ % 8)) & 1u;
    ++at_;
    return true;
  }
  // Holds up to 32 bits. Asking for 0 bits succeeds with 0, which ue() needs for the one-bit code
  // "1".
  bool bits(int n, std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < n; ++i) {
      std::uint32_t b = 0;
      if (!bit(b)) return false;
      out = (out << 1) | b;
    }
    return true;
  }
  // ue(v): at most 31 leading zeros, so the value fits in 32 bits.
  bool ue(std::uint64_t& out) {
    int zeros = 0;
    std::uint32_t b = 0;
    while (true) {
      if (!bit(b)) return false;
      if (b) break;
      if (++zeros > 31) return false;
    }
    std::uint32_t rest = 0;
    if (!bits(zeros, rest)) return false;
    // The code 00101 has two leading zeros and then 01 after the marker bit: 4 - 1 + 1 = 4. With
    // 31 zeros the largest result is 2^32 - 2.
    out = (std::uint64_t(1) << zeros) - 1 + rest;
    return true;
  }
  // Signed values alternate around zero: the unsigned codes 0, 1, 2, 3, 4 mean 0, 1, -1, 2, -2.
  bool se(std::int64_t& out) {
    std::uint64_t k = 0;
    if (!ue(k)) return false;
    out = (k & 1) ? std::int64_t((k + 1) / 2) : -std::int64_t(k / 2);
    return true;
  }

 private:
  std::vector<std::uint8_t> rbsp_;
  std::size_t at_ = 0;
};

// Profiles whose SPS carries chroma format, bit depths and scaling lists. For the others those
// bits are absent, and the defaults in AvcSpsFields (4:2:0, 8 bits) stand.
bool hasChromaFields(int profileIdc) {
  switch (profileIdc) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135: return true;
    default: return false;
  }
}

// The list's values are not kept, but they must be followed to know where it ends: once `next`
// becomes 0, no more deltas are coded. A first delta of -8 gives (8 - 8 + 256) % 256 = 0, so that
// list takes up a single code.
bool skipScalingList(BitReader& r, int size) {
  std::int64_t last = 8, next = 8;
  for (int j = 0; j < size; ++j) {
    if (next != 0) {
      std::int64_t delta = 0;
      if (!r.se(delta) || delta < -128 || delta > 127) return false;
      next = (last + delta + 256) % 256;
    }
    last = next == 0 ? last : next;
  }
  return true;
}

// Big-endian; the caller makes sure that two bytes are there.
std::uint16_t read16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }

// Calls `each` with every NAL unit of Annex B bytes (00 00 01 or 00 00 00 01 before each).
template <typename F>
bool forEachAnnexBNal(std::span<const std::uint8_t> bytes, F&& each) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  // Finds the next 00 00 01 at or after `from`, or gives n when there is none, which ends the loop
  // below.
  auto nextStart = [&](std::size_t from) {
    for (std::size_t k = from; k + 3 <= n; ++k) {
      if (bytes[k] == 0 && bytes[k + 1] == 0 && bytes[k + 2] == 1) return k;
    }
    return n;
  };
  i = nextStart(0);
  while (i < n) {
    const std::size_t begin = i + 3;
    std::size_t end = nextStart(begin);
    // Kept before the trimming below, so the search resumes at the start code itself and not
    // inside the trimmed zeros.
    const std::size_t following = end;
    while (end > begin && bytes[end - 1] == 0) --end;  // trailing zeros and a 4-byte start code's first
    // Empty units are skipped, so `each` may read nal[0]. A false from `each` ends the walk.
    if (end > begin && !each(bytes.subspan(begin, end - begin))) return false;
    i = following;
  }
  return true;
}

}  // namespace

namespace {

// Takes the fields in bitstream order. Those that are not stored still have to be read, because
// every later field's position depends on the length of the ones before it.
std::optional<AvcSpsFields> parseSps(std::span<const std::uint8_t> nal, bool asWritten) {
  // The low five bits are the unit type, 7 for an SPS; the top bit has to be zero in any NAL unit.
  if (nal.empty() || (nal[0] & 0x1f) != 7 || (nal[0] & 0x80)) return std::nullopt;
  BitReader r(nal.subspan(1), asWritten);
  AvcSpsFields f;
  std::uint32_t u = 0;
  std::uint64_t v = 0;
  std::int64_t s = 0;
  if (!r.bits(8, u)) return std::nullopt;
  f.profileIdc = int(u);
  if (!r.bits(8, u)) return std::nullopt;  // constraint flags
  if (!r.bits(8, u)) return std::nullopt;
  f.levelIdc = int(u);
  if (!r.ue(v) || v > 31) return std::nullopt;  // seq_parameter_set_id
  if (hasChromaFields(f.profileIdc)) {
    if (!r.ue(v) || v > 3) return std::nullopt;
    f.chromaFormatIdc = int(v);
    if (f.chromaFormatIdc == 3 && !r.bit(u)) return std::nullopt;  // separate_colour_plane_flag
    if (!r.ue(v) || v > 6) return std::nullopt;
    f.bitDepthLuma = int(v) + 8;
    if (!r.ue(v) || v > 6) return std::nullopt;
    f.bitDepthChroma = int(v) + 8;
    if (!r.bit(u)) return std::nullopt;  // qpprime_y_zero_transform_bypass_flag
    if (!r.bit(u)) return std::nullopt;  // seq_scaling_matrix_present_flag
    if (u) {
      // The first six lists are 4x4 (16 entries) and the rest 8x8 (64 entries); 4:4:4 has six of
      // the larger ones instead of two.
      const int lists = f.chromaFormatIdc != 3 ? 8 : 12;
      for (int i = 0; i < lists; ++i) {
        std::uint32_t present = 0;
        if (!r.bit(present)) return std::nullopt;
        if (present && !skipScalingList(r, i < 6 ? 16 : 64)) return std::nullopt;
      }
    }
  }
  if (!r.ue(v) || v > 12) return std::nullopt;  // log2_max_frame_num_minus4
  // The order count type decides which fields follow; type 2 has none.
  std::uint64_t pocType = 0;
  if (!r.ue(pocType) || pocType > 2) return std::nullopt;
  if (pocType == 0) {
    if (!r.ue(v) || v > 12) return std::nullopt;  // log2_max_pic_order_cnt_lsb_minus4
  } else if (pocType == 1) {
    if (!r.bit(u) || !r.se(s) || !r.se(s)) return std::nullopt;
    std::uint64_t cycle = 0;
    // The limit also bounds the loop below.
    if (!r.ue(cycle) || cycle > 255) return std::nullopt;
    for (std::uint64_t i = 0; i < cycle; ++i) {
      if (!r.se(s)) return std::nullopt;
    }
  }
  // No range is applied here; checkAvcSpsFields judges the count.
  if (!r.ue(f.maxNumRefFrames)) return std::nullopt;
  if (!r.bit(u)) return std::nullopt;  // gaps_in_frame_num_value_allowed_flag
  std::uint64_t widthMbs = 0, heightMapUnits = 0;
  if (!r.ue(widthMbs) || !r.ue(heightMapUnits)) return std::nullopt;
  std::uint32_t frameMbsOnly = 0;
  if (!r.bit(frameMbsOnly)) return std::nullopt;
  // The stream stores sizes less one, in units of 16 pixels: 119 gives 1920 and 67 gives 1088.
  // With field coding a height unit covers two rows of macroblocks, so 33 gives 34 * 16 * 2 =
  // 1088.
  f.codedWidth = (widthMbs + 1) * 16;
  f.codedHeight = (heightMapUnits + 1) * 16 * (frameMbsOnly ? 1 : 2);
  f.frameMbsOnly = frameMbsOnly != 0;
  return f;
}

// Without a 00 00 03 in the unit both ways of reading it are the same, and checkAvcSps can leave
// out the second parse.
bool hasEmulationPrevention(std::span<const std::uint8_t> nal) {
  for (std::size_t i = 2; i < nal.size(); ++i) {
    if (nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0) return true;
  }
  return false;
}

}  // namespace

std::optional<AvcSpsFields> parseAvcSps(std::span<const std::uint8_t> nal) { return parseSps(nal, false); }

std::string checkAvcSpsFields(const AvcSpsFields& f) {
  using namespace streambounds;
  if (std::find(std::begin(kProfiles), std::end(kProfiles), f.profileIdc) == std::end(kProfiles)) {
    return "H.264 profile " + std::to_string(f.profileIdc) + " is not baseline, main or high";
  }
  if (f.levelIdc > kMaxLevelIdc) return "H.264 level " + std::to_string(f.levelIdc) + " is over 5.1";
  if (f.chromaFormatIdc != kChromaFormatIdc) {
    return "H.264 chroma format " + std::to_string(f.chromaFormatIdc) + " is not 4:2:0";
  }
  if (f.bitDepthLuma != kBitDepth || f.bitDepthChroma != kBitDepth) {
    return "H.264 bit depth " + std::to_string(f.bitDepthLuma) + "/" + std::to_string(f.bitDepthChroma) + " is not 8";
  }
  const std::string size = std::to_string(f.codedWidth) + "x" + std::to_string(f.codedHeight);
  // The sides are tested before the product, so the multiplication only runs on values up to 1920
  // and cannot overflow. The pixel limit is needed as well: 1920x1920 passes on each side but has
  // 3,686,400 pixels, over 2,088,960.
  if (f.codedWidth > std::uint64_t(kMaxCodedWidth) || f.codedHeight > std::uint64_t(kMaxCodedHeight) ||
      f.codedWidth * f.codedHeight > std::uint64_t(kMaxCodedPixels)) {
    return "H.264 coded size " + size + " is over 1920x1088";
  }
  if (f.maxNumRefFrames > std::uint64_t(kMaxRefFrames)) {
    return "H.264 stream keeps " + std::to_string(f.maxNumRefFrames) + " reference pictures, over " +
           std::to_string(kMaxRefFrames);
  }
  if (!f.frameMbsOnly && !kFieldCoding) return "H.264 field coding (interlaced pictures) is not played";
  return {};
}

std::string checkAvcSps(std::span<const std::uint8_t> nal) {
  const auto sps = parseAvcSps(nal);
  if (!sps) return "an H.264 sequence parameter set that cannot be read";
  if (std::string refusal = checkAvcSpsFields(*sps); !refusal.empty()) return refusal;
  // The decoder reads an SPS whose whole syntax does not hold together once more with its
  // emulation prevention bytes left in as payload, and keeps that reading when it holds: one
  // that breaks after the fields read here can say one size without those bytes and another
  // with them (16x48 in frames one way, 16x32 in fields the other). Both readings are checked.
  if (hasEmulationPrevention(nal)) {
    // A second reading that does not parse adds no refusal; the first has already passed.
    if (const auto asWritten = parseSps(nal, true)) {
      if (std::string refusal = checkAvcSpsFields(*asWritten); !refusal.empty()) {
        return refusal + " (read with its emulation prevention bytes)";
      }
    }
  }
  return {};
}

std::string checkAvcDecoderConfiguration(std::span<const std::uint8_t> config) {
  // No configuration means nothing to check, so it is accepted.
  if (config.empty()) return {};
  if (config[0] != 1) {
    // Annex B: every SPS among the NAL units.
    std::string refusal;
    forEachAnnexBNal(config, [&](std::span<const std::uint8_t> nal) {
      // Other unit types leave `refusal` empty and the walk goes on; the first refused SPS ends
      // it, so a later one cannot overwrite the reason.
      if ((nal[0] & 0x1f) == 7) refusal = checkAvcSps(nal);
      return refusal.empty();
    });
    return refusal;
  }
  const std::string broken = "an H.264 decoder configuration that does not hold together";
  if (config.size() < 7) return broken;
  // Byte 5 holds the SPS count in its low five bits, so 0xE1 means one. The SPS entries follow,
  // then a full byte with the PPS count and the PPS entries, each entry behind a 16-bit length.
  std::size_t at = 5;
  for (int list = 0; list < 2; ++list) {
    if (at >= config.size()) return list == 1 ? std::string() : broken;  // no PPS count: older writers
    const int count = list == 0 ? (config[at] & 0x1f) : config[at];
    ++at;
    for (int i = 0; i < count; ++i) {
      if (at + 2 > config.size()) return broken;
      const std::size_t length = read16(config.data() + at);
      at += 2;
      // Has to come before subspan, whose range must lie within the record. PPS entries are only
      // walked, to see that their lengths hold together.
      if (length == 0 || at + length > config.size()) return broken;
      const auto nal = config.subspan(at, length);
      at += length;
      if (list == 0) {
        if (std::string refusal = checkAvcSps(nal); !refusal.empty()) return refusal;
      }
    }
  }
  // The high profiles' extension (chroma format and bit depths) is what the SPS says too:
  // the decoder takes the SPS's.
  return {};
}

std::optional<AacConfigFields> parseAacAudioSpecificConfig(std::span<const std::uint8_t> config) {
  static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};
  // No emulation prevention in an AudioSpecificConfig: read the bytes as they are.
  struct Bits {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool read(int n, std::uint32_t& out) {
      out = 0;
      for (int i = 0; i < n; ++i, ++at) {
        if (at >= bytes.size() * 8) return false;
        out = (out << 1) | ((bytes[at / 8] >> (7 - at % 8)) & 1u);
      }
      return true;
    }
  } b{config};
  // Five bits, where 31 is an escape to six more: types 32 to 95 are 32 plus those bits.
  auto objectType = [&](int& out) {
    std::uint32_t v = 0;
    if (!b.read(5, v)) return false;
    if (v == 31) {
      std::uint32_t ext = 0;
      if (!b.read(6, ext)) return false;
      v = 32 + ext;
    }
    out = int(v);
    return true;
  };
  // Index 15 means the rate itself follows in 24 bits. Indexes 13 and 14 have no entry in the
  // table and fail.
  auto rate = [&](int& out) {
    std::uint32_t index = 0;
    if (!b.read(4, index)) return false;
    if (index == 15) {
      std::uint32_t explicitRate = 0;
      if (!b.read(24, explicitRate)) return false;
      out = int(explicitRate);
      return true;
    }
    if (index >= std::size(kRates)) return false;
    out = kRates[index];
    return true;
  };
  AacConfigFields f;
  std::uint32_t channels = 0;
  // The bytes 12 10 (hex) split into 00010, 0100 and 0010: object type 2, rate index 4 (44100 Hz)
  // and two channels.
  if (!objectType(f.objectType) || f.objectType == 0 || !rate(f.sampleRate) || !b.read(4, channels)) {
    return std::nullopt;
  }
  f.channelConfiguration = int(channels);
  if (f.objectType == 5 || f.objectType == 29) {  // SBR or PS, signalled explicitly
    // The inner object type is read only to see that it is there; f.objectType stays 5 or 29.
    int inner = 0;
    if (!rate(f.extensionSampleRate) || !objectType(inner)) return std::nullopt;
  }
  return f;
}

std::string checkAacAudioSpecificConfig(std::span<const std::uint8_t> config) {
  using namespace streambounds;
  const auto f = parseAacAudioSpecificConfig(config);
  // Empty input ends up here too, since the first read fails; an empty H.264 configuration is
  // accepted instead.
  if (!f) return "an AAC configuration that cannot be read";
  if (f->sampleRate <= 0 || f->sampleRate > kMaxAacSampleRate || f->extensionSampleRate > kMaxAacSampleRate) {
    return "AAC sample rate " + std::to_string(std::max(f->sampleRate, f->extensionSampleRate)) + " Hz is over 48 kHz";
  }
  if (f->channelConfiguration < kMinAacChannels || f->channelConfiguration > kMaxAacChannels) {
    return "AAC channel configuration " + std::to_string(f->channelConfiguration) + " is not mono or stereo";
  }
  return {};
}

}  // namespace media
