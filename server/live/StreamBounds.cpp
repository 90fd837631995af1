/*
 * Holds the H.264, AAC and AMF0 headers inside FLV tags against the constants of StreamBounds and
 * answers with the reason a piece leaves them, or an empty text. StreamGuard::check takes a whole
 * tag and picks the checker by tag type and by whether the tag holds a configuration or a picture.
 * Both AVC checkers meet in checkSps, which parses an SPS first and compares its fields second.
 * BitReader serves the formats packed in bits, ByteReader those made of whole bytes. The NAL
 * length size is the one thing kept between tags, so a configuration must be accepted before
 * pictures can be examined.
 */
#include "server/live/StreamBounds.h"

#include <limits>
#include <vector>

#include "server/live/FlvFormat.h"

namespace live {

namespace {

constexpr int kCodecAvc = 7;
constexpr int kSoundAac = 10;
constexpr std::uint8_t kNalSps = 7;
// An SPS is a few dozen bytes; one far larger is not a real encoder's.
constexpr std::size_t kMaxSpsBytes = 4096;
// Bounds the recursion of skipAmfValue. The top-level values of onMetaData are at depth 1 and each
// object or array around a value adds one, so a value inside eight nested ones is at depth 9 and
// is refused.
constexpr int kMaxAmfDepth = 8;
constexpr int kMaxSpsPerPicture = 4;

// Reads bits most significant first; reading past the end sets `overrun` and gives zeros.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // `count` is at most 32, as the result holds no more; 0 is allowed and gives 0, which ue() needs
  // when its first bit is 1.
  std::uint32_t bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | bit();
    return value;
  }
  std::uint32_t bit() {
    if (position_ >= bytes_.size() * 8) {
      overrun_ = true;
      return 0;
    }
    // Position 10 is in byte 1, shifted right by 5: the third bit from the top.
    const std::uint32_t b = bytes_[position_ / 8] >> (7 - position_ % 8) & 1u;
    ++position_;
    return b;
  }
  // ue(v): up to 31 leading zeros (values below 2^32 - 1); more is no H.264 value.
  std::uint64_t ue() {
    int zeros = 0;
    // The loop also consumes the 1 that ends the zeros. Past the end bit() gives zeros without
    // stop, so the overrun test is what ends it there.
    while (bit() == 0) {
      if (overrun_ || ++zeros > 31) {
        // Must come before overrun_ is set: it tells a value with too many zeros from data that
        // ran out, and cut() words its message by it.
        huge_ = !overrun_;
        overrun_ = true;
        return 0;
      }
    }
    // The bits 00101 have two zeros, then the 1, then 01: 3 + 1 = 4. With 31 zeros the result is
    // at most 2^32 - 2, so callers can add 1 and multiply in 64 bits without wrapping.
    return ((std::uint64_t{1} << zeros) - 1) + bits(zeros);
  }
  // Signed values alternate around zero: the codes 0, 1, 2, 3, 4 stand for 0, 1, -1, 2, -2.
  std::int64_t se() {
    const std::uint64_t k = ue();
    const auto magnitude = static_cast<std::int64_t>((k + 1) / 2);
    return k % 2 ? magnitude : -magnitude;
  }
  bool failed() const { return overrun_; }
  bool huge() const { return huge_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool overrun_ = false;
  bool huge_ = false;
};

bool setError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The payload of a NAL unit without its emulation prevention bytes (00 00 03 -> 00 00).
std::vector<std::uint8_t> rbsp(std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> out;
  out.reserve(payload.size());
  int zeros = 0;
  for (const std::uint8_t b : payload) {
    if (zeros >= 2 && b == 3) {
      // The count starts again after a dropped byte; otherwise 00 00 03 03 would lose its second
      // 03, which is payload.
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    out.push_back(b);
  }
  return out;
}

// The profiles whose SPS carries chroma format, bit depths and scaling lists after its id. Leaving
// one out would misread every field behind them. Those StreamBounds does not allow are listed too,
// so that they parse and are refused for their profile.
bool highProfileFields(std::uint32_t profileIdc) {
  switch (profileIdc) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
      return true;
    default:
      return false;
  }
}

// Keeps an oversized value oversized: a width of 2^28 macroblocks is 2^32 pixels, which a plain
// cast would turn into 0 and so into a width within the bound.
std::uint32_t saturated(std::uint64_t v) {
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(v);
}

std::string bad(const std::string& what, std::uint64_t value, const std::string& bound) {
  return what + " " + std::to_string(value) + " (at most " + bound + ")";
}

// Reads big-endian unsigned integers of a byte span, failing past the end.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool take(std::size_t n, std::span<const std::uint8_t>* out = nullptr) {
    // The subtraction cannot wrap, since position_ never passes the size. A failed take moves
    // nothing.
    if (bytes_.size() - position_ < n) return false;
    if (out) *out = bytes_.subspan(position_, n);
    position_ += n;
    return true;
  }
  bool u8(std::uint32_t& v) { return number(1, v); }
  bool u16(std::uint32_t& v) { return number(2, v); }
  bool u32(std::uint32_t& v) { return number(4, v); }
  std::size_t left() const { return bytes_.size() - position_; }
  std::uint8_t peek() const { return bytes_[position_]; }

 private:
  // `n` is at most 4, the width of `v`. On failure `v` keeps what it held.
  bool number(std::size_t n, std::uint32_t& v) {
    std::span<const std::uint8_t> b;
    if (!take(n, &b)) return false;
    v = 0;
    for (const std::uint8_t x : b) v = v << 8 | x;
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// AMF0: skips one value (its type marker first), nested at most kMaxAmfDepth.
bool skipAmfValue(ByteReader& r, int depth);

// The properties of an object or ECMA array up to its end marker (00 00 09); `count` gets
// how many there were (stopping once it passes `countLimit`, which is refused anyway).
bool skipAmfProperties(ByteReader& r, int depth, std::size_t* count, std::size_t countLimit) {
  std::size_t n = 0;
  // Each pass that goes on has taken at least four bytes (key length, key, value marker), so the
  // length of the data bounds the loop even for callers that set no limit.
  for (;;) {
    std::uint32_t keyLength = 0;
    if (!r.u16(keyLength)) return false;
    if (keyLength == 0) {
      std::uint32_t marker = 0;
      if (!r.u8(marker) || marker != 9) return false;
      break;
    }
    if (!r.take(keyLength) || !skipAmfValue(r, depth)) return false;
    // Passing the limit is still answered with true, with `count` one above it and the reader left
    // in the middle of the object; the caller has to compare the count itself.
    if (++n > countLimit) break;
  }
  if (count) *count = n;
  return true;
}

bool skipAmfValue(ByteReader& r, int depth) {
  if (depth > kMaxAmfDepth) return false;
  std::uint32_t type = 0, n = 0;
  if (!r.u8(type)) return false;
  switch (type) {
    case 0:
      return r.take(8);  // number
    case 1:
      return r.take(1);  // boolean
    case 2:
      return r.u16(n) && r.take(n);  // string
    case 3:
      return skipAmfProperties(r, depth + 1, nullptr, std::numeric_limits<std::size_t>::max());  // object
    case 5:
    case 6:
      return true;  // null, undefined
    case 7:
      return r.take(2);  // reference
    case 8:
      return r.take(4) && skipAmfProperties(r, depth + 1, nullptr, std::numeric_limits<std::size_t>::max());
    case 10:  // strict array: each value is a byte at least
      if (!r.u32(n) || n > r.left()) return false;
      for (std::uint32_t i = 0; i < n; ++i) {
        if (!skipAmfValue(r, depth + 1)) return false;
      }
      return true;
    case 11:
      return r.take(10);  // date
    case 12:
      return r.u32(n) && r.take(n);  // long string
    case 15:
      return r.u32(n) && r.take(n);  // XML document
    case 16:                         // typed object: class name, then properties
      return r.u16(n) && r.take(n) && skipAmfProperties(r, depth + 1, nullptr, std::numeric_limits<std::size_t>::max());
    default:
      return false;
  }
}

constexpr std::uint32_t kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};

// Index 4 is 44100 Hz, 15 says that the rate itself follows in 24 bits, and 13 and 14 are refused.
// Past the end the index reads as 0, giving 96000, so the rate means nothing until the caller has
// looked at failed().
bool aacRate(BitReader& r, std::uint32_t* rate, std::string* error) {
  const std::uint32_t index = r.bits(4);
  if (index == 15) {
    *rate = r.bits(24);
  } else if (index < std::size(kAacRates)) {
    *rate = kAacRates[index];
  } else {
    return setError(error, "reserved AAC sampling frequency index " + std::to_string(index));
  }
  return true;
}

std::uint32_t aacObjectType(BitReader& r) {
  const std::uint32_t type = r.bits(5);
  // 31 is an escape to the larger types: 31 followed by a six-bit 10 is type 42.
  return type == 31 ? 32 + r.bits(6) : type;
}

}  // namespace

// Each field's place depends on the lengths of those before it, so fields nobody keeps are still
// read. A failed read yields zeros, which would pass the range checks, so failed() is asked before
// a value is relied on. Each path to nullopt sets a text.
std::optional<SpsFields> parseSps(std::span<const std::uint8_t> nal, std::string* error) {
  if (nal.empty() || (nal[0] & 0x1F) != kNalSps || (nal[0] & 0x80)) {
    setError(error, "not an SPS NAL unit");
    return std::nullopt;
  }
  if (nal.size() > kMaxSpsBytes) {
    setError(error, "an SPS of " + std::to_string(nal.size()) + " bytes");
    return std::nullopt;
  }
  // The size test above bounds this copy. Emulation prevention bytes must go before any bit is
  // read, or everything after the first one would be shifted by eight bits.
  const std::vector<std::uint8_t> payload = rbsp(nal.subspan(1));
  BitReader r(payload);
  SpsFields s;
  const auto cut = [&](const char* where) {
    setError(error, std::string(r.huge() ? "an exp-Golomb value too large for H.264" : "the SPS is cut short") +
                        " (at " + where + ")");
    return std::nullopt;
  };
  const auto outOfRange = [&](const char* what, std::uint64_t value) {
    setError(error, std::string("SPS field ") + what + " holds " + std::to_string(value) + ", beyond its range");
    return std::nullopt;
  };
  s.profileIdc = r.bits(8);
  r.bits(8);  // constraint flags
  s.levelIdc = r.bits(8);
  const std::uint64_t spsId = r.ue();
  // A failure sticks, so this one test also covers the profile, flags and level read above.
  if (r.failed()) return cut("seq_parameter_set_id");
  if (spsId > 31) return outOfRange("seq_parameter_set_id", spsId);
  if (highProfileFields(s.profileIdc)) {
    const std::uint64_t chroma = r.ue();
    if (r.failed()) return cut("chroma_format_idc");
    if (chroma > 3) return outOfRange("chroma_format_idc", chroma);
    s.chromaFormatIdc = static_cast<std::uint32_t>(chroma);
    if (chroma == 3) r.bit();  // separate_colour_plane_flag
    // The two declarators are evaluated left to right, so luma is read first, as the SPS stores
    // it.
    const std::uint64_t luma = r.ue(), chromaDepth = r.ue();
    if (r.failed()) return cut("bit_depth");
    if (luma > 6) return outOfRange("bit_depth_luma_minus8", luma);
    if (chromaDepth > 6) return outOfRange("bit_depth_chroma_minus8", chromaDepth);
    s.bitDepthLuma = static_cast<std::uint32_t>(luma + 8);
    s.bitDepthChroma = static_cast<std::uint32_t>(chromaDepth + 8);
    r.bit();        // qpprime_y_zero_transform_bypass_flag
    if (r.bit()) {  // seq_scaling_matrix_present_flag
      // 4:4:4 has four more 8x8 lists. The first six lists are 4x4 with 16 entries, the others 8x8
      // with 64.
      const int lists = chroma != 3 ? 8 : 12;
      for (int i = 0; i < lists; ++i) {
        if (!r.bit()) continue;
        const int size = i < 6 ? 16 : 64;
        std::int64_t last = 8, next = 8;
        // A `next` of 0 ends the deltas early: a first delta of -8 gives (8 - 8 + 256) % 256 = 0,
        // and no further one is stored for this list.
        for (int j = 0; j < size && next != 0; ++j) {
          const std::int64_t delta = r.se();
          if (r.failed()) return cut("scaling list");
          if (delta < -128 || delta > 127) return outOfRange("delta_scale", static_cast<std::uint64_t>(delta + 128));
          // Adding 256 keeps the sum positive, so % wraps as the format wants: 200 with a delta of
          // 100 becomes 556 % 256 = 44.
          next = (last + delta + 256) % 256;
          if (next != 0) last = next;
        }
      }
    }
    if (r.failed()) return cut("scaling matrix");
  }
  const std::uint64_t log2MaxFrameNum = r.ue();
  if (r.failed()) return cut("log2_max_frame_num_minus4");
  if (log2MaxFrameNum > 12) return outOfRange("log2_max_frame_num_minus4", log2MaxFrameNum);
  const std::uint64_t pocType = r.ue();
  if (r.failed()) return cut("pic_order_cnt_type");
  if (pocType > 2) return outOfRange("pic_order_cnt_type", pocType);
  // Types 0 and 1 bring fields of their own that must be consumed to stay in step; type 2 brings
  // none.
  if (pocType == 0) {
    const std::uint64_t lsb = r.ue();
    if (r.failed()) return cut("log2_max_pic_order_cnt_lsb_minus4");
    if (lsb > 12) return outOfRange("log2_max_pic_order_cnt_lsb_minus4", lsb);
  } else if (pocType == 1) {
    r.bit();  // delta_pic_order_always_zero_flag
    r.se();   // offset_for_non_ref_pic
    r.se();   // offset_for_top_to_bottom_field
    const std::uint64_t cycle = r.ue();
    if (r.failed()) return cut("num_ref_frames_in_pic_order_cnt_cycle");
    // Tested before the loop, which therefore reads at most 255 offsets.
    if (cycle > 255) return outOfRange("num_ref_frames_in_pic_order_cnt_cycle", cycle);
    for (std::uint64_t i = 0; i < cycle; ++i) r.se();
    if (r.failed()) return cut("offset_for_ref_frame");
  }
  const std::uint64_t refs = r.ue();
  r.bit();  // gaps_in_frame_num_value_allowed_flag
  const std::uint64_t widthMbs = r.ue() + 1;
  const std::uint64_t heightMapUnits = r.ue() + 1;
  const std::uint32_t frameMbsOnly = r.bit();
  // One test for the five reads above. After a failure the sizes would come out as one macroblock,
  // which is within the bounds.
  if (r.failed()) return cut("the picture size");
  s.maxNumRefFrames = saturated(refs);
  s.codedWidth = saturated(widthMbs * 16);
  // Sizes are stored less one, in units of 16. For 1088 lines a frame-only stream stores 67 (68 x
  // 16), while one that allows fields stores 33 (34 x 16 x 2). Cropping is not read, so a
  // 1080-line picture counts as 1088.
  s.codedHeight = saturated(heightMapUnits * 16 * (frameMbsOnly ? 1 : 2));
  s.frameMbsOnly = frameMbsOnly != 0;
  return s;
}

// The first field out of bounds gives the reason. The profile comes first, so a stream of another
// profile is told so and not about its bit depth.
std::string spsOutsideBounds(const SpsFields& s) {
  using B = StreamBounds;
  if (!B::allowedProfile(s.profileIdc)) return "H.264 profile_idc " + std::to_string(s.profileIdc) + " (66, 77 or 100)";
  if (s.levelIdc > B::kMaxLevelIdc) return bad("H.264 level_idc", s.levelIdc, "51");
  if (s.chromaFormatIdc != 1) return "H.264 chroma_format_idc " + std::to_string(s.chromaFormatIdc) + " (4:2:0 only)";
  if (s.bitDepthLuma != 8 || s.bitDepthChroma != 8) {
    return "H.264 bit depth " + std::to_string(s.bitDepthLuma) + "/" + std::to_string(s.bitDepthChroma) + " (8 only)";
  }
  if (s.maxNumRefFrames > B::kMaxRefFrames) return bad("H.264 max_num_ref_frames", s.maxNumRefFrames, "4");
  // Both tests are needed: 1920x1920 passes each side but has 3,686,400 pixels, while 1088x1920, a
  // portrait picture, passes both.
  if (s.codedWidth > B::kMaxCodedWidth || s.codedHeight > B::kMaxCodedHeight ||
      std::uint64_t{s.codedWidth} * s.codedHeight > B::kMaxCodedPixels) {
    return "H.264 coded size " + std::to_string(s.codedWidth) + "x" + std::to_string(s.codedHeight) +
           " (at most 1920 a side and 1920x1088 in all)";
  }
  if (!s.frameMbsOnly && !B::kFieldCoding) return "H.264 field coding (frame_mbs_only_flag 0; frames only)";
  return {};
}

namespace {

// An empty answer means within bounds, so parseSps must never fail without setting its error: the
// SPS would then count as accepted.
std::string checkSps(std::span<const std::uint8_t> nal) {
  std::string error;
  const auto sps = parseSps(nal, &error);
  if (!sps) return error;
  return spsOutsideBounds(*sps);
}

}  // namespace

std::string checkAvcConfigurationRecord(std::span<const std::uint8_t> record, int* nalLengthSize) {
  ByteReader r(record);
  std::uint32_t version = 0, profile = 0, compatibility = 0, level = 0, lengthSize = 0, spsCount = 0;
  if (!r.u8(version) || !r.u8(profile) || !r.u8(compatibility) || !r.u8(level) || !r.u8(lengthSize) ||
      !r.u8(spsCount)) {
    return "the AVC configuration is cut short";
  }
  if (version != 1) return "AVC configuration version " + std::to_string(version);
  // The record repeats profile and level outside its SPSs. The two copies can differ, so both are
  // held to the bounds.
  if (!StreamBounds::allowedProfile(profile)) return "AVC configuration profile " + std::to_string(profile);
  if (level > StreamBounds::kMaxLevelIdc) return bad("AVC configuration level", level, "51");
  // The low two bits hold the size less one: 0xFF gives 4. The other six are ignored, as are the
  // top three of the SPS count, where 0xE1 means 1.
  const int nalLength = static_cast<int>(lengthSize & 0x03) + 1;
  if (nalLength == 3) return "an AVC NAL length size of 3 bytes";
  spsCount &= 0x1F;
  if (spsCount == 0) return "an AVC configuration without an SPS";
  for (std::uint32_t i = 0; i < spsCount; ++i) {
    std::uint32_t length = 0;
    std::span<const std::uint8_t> nal;
    if (!r.u16(length) || !r.take(length, &nal)) return "the AVC configuration is cut short";
    // An SPS of length 0 arrives here as an empty span and is refused as not an SPS.
    if (auto why = checkSps(nal); !why.empty()) return why;
  }
  std::uint32_t ppsCount = 0;
  if (!r.u8(ppsCount)) return "the AVC configuration is cut short";
  // The count is one byte, so at most 255 passes. PPSs are only stepped over to see that they fit;
  // bytes behind them are not looked at.
  for (std::uint32_t i = 0; i < ppsCount; ++i) {
    std::uint32_t length = 0;
    if (!r.u16(length) || !r.take(length)) return "the AVC configuration is cut short";
  }
  // Written only once the whole record has passed, so a refused one leaves the caller's value as
  // it was.
  if (nalLengthSize) *nalLengthSize = nalLength;
  return {};
}

std::string checkAvcPicture(std::span<const std::uint8_t> nalUnits, int nalLengthSize) {
  // A size of 0 would take nothing on each pass below and the loop would never end.
  if (nalLengthSize < 1 || nalLengthSize > 4) return "no AVC NAL length size";
  ByteReader r(nalUnits);
  int spsCount = 0;
  while (r.left() > 0) {
    std::uint32_t length = 0;
    std::span<const std::uint8_t> lengthBytes, nal;
    if (!r.take(static_cast<std::size_t>(nalLengthSize), &lengthBytes)) return "a picture's NAL unit is cut short";
    // Big-endian: 00 00 01 2C is a NAL unit of 300 bytes. A length of 0 is let through and simply
    // skipped.
    for (const std::uint8_t b : lengthBytes) length = length << 8 | b;
    if (!r.take(length, &nal)) return "a picture's NAL unit is cut short";
    // The low five bits are the type, so 0x67 is an SPS. Units of other types are not opened.
    if (!nal.empty() && (nal[0] & 0x1F) == kNalSps) {
      // Each is parsed: an encoder repeats one or two with a key frame, not hundreds.
      if (++spsCount > kMaxSpsPerPicture)
        return "more than " + std::to_string(kMaxSpsPerPicture) + " SPSs in one picture";
      if (auto why = checkSps(nal); !why.empty()) return "in-band " + why;
    }
  }
  return {};
}

// The bytes 12 10 read as 00010 0100 0010: object type 2, index 4 (44100 Hz), two channels.
std::optional<AacFields> parseAudioSpecificConfig(std::span<const std::uint8_t> config, std::string* error) {
  BitReader r(config);
  AacFields a;
  a.objectType = aacObjectType(r);
  if (!aacRate(r, &a.sampleRate, error)) return std::nullopt;
  a.channelConfiguration = r.bits(4);
  // Types 5 and 29 (SBR, and SBR with parametric stereo) state the output rate and then the core's
  // own type. For the rest extensionRate stays 0, which passes the rate check.
  if (a.objectType == 5 || a.objectType == 29) {
    if (!aacRate(r, &a.extensionRate, error)) return std::nullopt;
    // The value is dropped; reading it lets failed() notice a configuration that ends before it.
    aacObjectType(r);
  }
  if (r.failed()) {
    setError(error, "the AAC configuration is cut short");
    return std::nullopt;
  }
  return a;
}

std::string checkAudioSpecificConfig(std::span<const std::uint8_t> config) {
  std::string error;
  const auto a = parseAudioSpecificConfig(config, &error);
  if (!a) return error;
  if (a->sampleRate > StreamBounds::kMaxAacSampleRate) return bad("AAC sampling frequency", a->sampleRate, "48000");
  if (a->extensionRate > StreamBounds::kMaxAacSampleRate) {
    return bad("AAC SBR sampling frequency", a->extensionRate, "48000");
  }
  // Configuration 0, which leaves the channel layout to be described elsewhere in the stream, is
  // refused as well.
  if (a->channelConfiguration < 1 || a->channelConfiguration > StreamBounds::kMaxAacChannels) {
    return "AAC channel configuration " + std::to_string(a->channelConfiguration) + " (1 or 2 channels)";
  }
  return {};
}

std::string checkMetadataTag(std::span<const std::uint8_t> body) {
  if (body.size() > StreamBounds::kMaxScriptTagBytes) {
    return bad("a script tag of", body.size(), "65536") + " bytes";
  }
  ByteReader r(body);
  std::uint32_t type = 0, n = 0;
  // The name is stepped over and not compared; StreamGuard::check has classified the tag by then.
  if (!r.u8(type) || type != 2 || !r.u16(n) || !r.take(n)) return "onMetaData without its name";
  if (r.left() == 0) return {};
  std::size_t entries = 0;
  if (!r.u8(type)) return {};
  bool ok = true;
  switch (type) {
    case 3:
      ok = skipAmfProperties(r, 1, &entries, StreamBounds::kMaxMetadataEntries);
      break;
    case 8:
      ok = r.take(4) && skipAmfProperties(r, 1, &entries, StreamBounds::kMaxMetadataEntries);
      break;
    case 10:
      ok = r.u32(n);
      entries = n;
      break;
    default:
      return {};  // no entries
  }
  // Comes before the test of `ok`, because a walk that stopped at the 65th entry reports success.
  if (entries > StreamBounds::kMaxMetadataEntries) {
    return "onMetaData with more than " + std::to_string(StreamBounds::kMaxMetadataEntries) + " entries";
  }
  if (!ok) return "onMetaData is not well-formed AMF0";
  return {};
}

std::string StreamGuard::check(std::uint8_t type, std::span<const std::uint8_t> body, bool* skip) {
  // Cleared first, so a flag the caller reuses does not carry over from the tag before.
  if (skip) *skip = false;
  if (body.empty()) return {};
  switch (type) {
    case kFlvVideoTag: {
      // The low four bits are the codec and the next ones the frame type: 0x17 is an H.264 key
      // frame. A set top bit marks the extended video header, which has another layout, and is
      // refused.
      if ((body[0] & 0x80) || (body[0] & 0x0F) != kCodecAvc) {
        return "video codec " + std::to_string(body[0] & 0x0F) + " (H.264 only)";
      }
      // The video header is five bytes: frame type and codec, packet type, and three of
      // composition time.
      if (body.size() < 5) {
        if (body.size() >= 2 && body[1] == 0) return "the AVC configuration is cut short";
        if (skip) *skip = true;  // no picture in it
        return {};
      }
      // A configuration whatever frame type it claims: the relay keeps any as the stream's.
      if (body[1] == 0) {
        int lengthSize = 0;
        auto why = checkAvcConfigurationRecord(body.subspan(5), &lengthSize);
        if (!why.empty()) return why;
        // Reached only by an accepted configuration, so a refused one leaves the earlier size in
        // force.
        nalLengthSize_ = lengthSize;
        return {};
      }
      // A picture before any configuration cannot be held to the table (nor decoded), and a
      // command frame carries no picture: neither is passed on.
      if (nalLengthSize_ == 0 || (body[0] >> 4) == 5) {
        if (skip) *skip = true;
        return {};
      }
      // An end-of-sequence packet has nothing after its header; checkAvcPicture finds no units and
      // lets it pass.
      return checkAvcPicture(body.subspan(5), nalLengthSize_);
    }
    case kFlvAudioTag:
      if ((body[0] >> 4) != kSoundAac) return "sound format " + std::to_string(body[0] >> 4) + " (AAC only)";
      // Packet type 0 is the configuration; raw AAC frames pass unopened.
      if (body.size() >= 2 && body[1] == 0) return checkAudioSpecificConfig(body.subspan(2));
      return {};
    case kFlvScriptTag:
      if (classifyFlvTag(type, body) != FlvTagKind::Metadata) return {};
      if (body.size() > StreamBounds::kMaxScriptTagBytes)
        return bad("a script tag of", body.size(), "65536") + " bytes";
      return checkMetadataTag(unwrapSetDataFrame(body));
      return {};
    default:
      return {};
  }
}

}  // namespace live
