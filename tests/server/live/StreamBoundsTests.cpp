// The stream bounds against byte tables: real encoders' AVC configurations, sequence
// parameter sets written field by field with hostile values (cut short, huge exp-Golomb
// codes, scaling lists, the high profiles' chroma and bit-depth fields), AAC
// configurations, onMetaData tags, and a stream's tags in order through the guard.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/live/StreamBounds.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Two hex digits make one byte, so "0142" gives 0x01, 0x42. The `i + 1` bound drops an odd last
// digit instead of reading past the text. std::stoi throws on a pair that does not begin with a
// hex digit, and the constants below call this during static initialization, where nothing catches
// it.
Bytes hexBytes(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

// AVC decoder configuration records from x264 (ffmpeg -c:v libx264 -f flv, the sequence
// header's body after its five-byte video header).
const Bytes kBaseline640 =
    hexBytes("0142c01effe100196742c01ed900a02ff97011000003000100000300320f162e4801000568cb83cb20");
const Bytes kHigh640 =
    hexBytes("0164001effe1001a6764001eacd940a02ff97011000003000100000300320f162d9601000668ebe3cb22c0fdf8f800");
const Bytes kHigh444 =
    hexBytes("01f4001effe1001b67f4001e919b281405ff1380880000030008000003019078b16cb001000668ebe3c44844fff8f800");
const Bytes k2000x1200 =
    hexBytes("01640032ffe1001a67640032acd9407d025ec044000003000400000300c83c60c65801000668ebe3cb22c0fdf8f800");

// Writes bits most significant first, with H.264's exp-Golomb codes.
class BitWriter {
 public:
  // Takes the low `count` bits of `value`, highest first: bits(5, 4) writes 0101. A count of 0
  // writes nothing, which ue() relies on for its shortest code. The count may not exceed 64, the
  // width of the shifted value.
  BitWriter& bits(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bit(static_cast<int>(value >> i & 1));
    return *this;
  }
  // A zero byte is appended whenever `used_` reaches a multiple of 8, so a 0 bit only has to
  // advance the count and the unused tail of the last byte is already zero padding.
  BitWriter& bit(int b) {
    if (used_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (used_ % 8));
    ++used_;
    return *this;
  }
  // Writes v + 1 in binary, preceded by one zero for each bit after its leading 1. For v = 4 the
  // code is 101, `length` is 2 and the output is 00101; v = 0 gives the single bit 1. The largest
  // 64-bit value can't be written, because v + 1 would wrap to 0.
  BitWriter& ue(std::uint64_t v) {
    const std::uint64_t code = v + 1;
    int length = 0;
    while ((code >> length) > 1) ++length;
    bits(0, length);
    return bits(code, length + 1);
  }
  // Maps signed values to the unsigned codes in the order 0, 1, -1, 2, -2: positive v becomes 2v -
  // 1 and the rest -2v, so 7 is written as ue(13) and -3 as ue(6).
  BitWriter& se(std::int64_t v) {
    return ue(v > 0 ? static_cast<std::uint64_t>(2 * v - 1) : static_cast<std::uint64_t>(-2 * v));
  }
  // The RBSP's stop bit, then emulation prevention as an encoder writes it.
  Bytes nal() {
    // This changes the writer itself, so nal() is to be called once, after the last field; a
    // second call would add another stop bit.
    bit(1);
    Bytes out;
    int zeros = 0;
    for (const std::uint8_t b : bytes_) {
      // A byte of 0 to 3 after two zeros would look like a start code or an escape, so a 3 goes in
      // between: 00 00 01 becomes 00 00 03 01. The count starts again at the inserted byte, so a
      // longer run of zeros gets a 3 after every second one.
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  Bytes bytes_;
  int used_ = 0;
};

// The defaults describe an SPS that passes the checks: high profile, level 4.0, 4:2:0, 8 bits, 4
// references and 120 x 68 macroblocks, which is 1920x1088. A test row names only the fields it
// changes, so a refusal can be put down to those. Designated initializers must follow the order of
// declaration here.
struct SpsSpec {
  std::uint32_t profile = 100, level = 40;
  std::uint64_t chroma = 1, lumaMinus8 = 0, chromaMinus8 = 0;
  bool scalingLists = false;
  std::uint64_t pocType = 0;
  std::uint64_t refs = 4;
  std::uint64_t widthMbs = 120, heightMapUnits = 68;
  int frameMbsOnly = 1;
};

// Writes the fields in the order the H.264 syntax fixes. Each optional group depends on a value
// written before it, so a field added or left out here shifts the meaning of all bits after it.
Bytes spsNal(const SpsSpec& s) {
  BitWriter w;
  w.bits(0x67, 8).bits(s.profile, 8).bits(0, 8).bits(s.level, 8).ue(0);
  // Only these profiles carry the chroma, bit-depth and scaling fields. For the others, such as
  // 66, 77 and 88, the spec's chroma, depth and scalingLists values are silently left out.
  if (s.profile == 100 || s.profile == 110 || s.profile == 122 || s.profile == 244) {
    w.ue(s.chroma);
    // separate_colour_plane_flag is present only for chroma format 3.
    if (s.chroma == 3) w.bit(0);
    w.ue(s.lumaMinus8).ue(s.chromaMinus8).bit(0).bit(s.scalingLists ? 1 : 0);
    if (s.scalingLists) {
      // Eight lists is the count for chroma formats 0 to 2. Format 3 has twelve, so `scalingLists`
      // must not be combined with `chroma = 3` while this loop stays as it is.
      for (int i = 0; i < 8; ++i) {
        w.bit(1);
        // The first six lists are 4x4 and the last two 8x8. The scale starts at 8, so the deltas
        // give 109, 9, 110, 10 and so on, peaking at 140 in a long list. A scale of 0 would end
        // the list early, and the deltas left over would be read as other fields.
        const int size = i < 6 ? 16 : 64;
        // Deltas that run the scale up and down through 0..255 without reaching 0 early.
        for (int j = 0; j < size; ++j) w.se(j % 2 ? -100 : 101);
      }
    }
  }
  w.ue(0).ue(s.pocType);
  if (s.pocType == 0) w.ue(2);
  // Picture order type 1 has a flag, two signed offsets, a count and then as many offsets as the
  // count says: here 3, followed by 1, -2 and 100. Type 2 would need no fields at all.
  if (s.pocType == 1) w.bit(0).se(-3).se(7).ue(3).se(1).se(-2).se(100);
  // Width and height are coded minus one in unsigned arithmetic, so both must be at least 1. The
  // height counts map units, which are macroblock rows for frame coding and pairs of rows when
  // `frameMbsOnly` is 0: 34 units then mean 34 x 2 x 16 = 1088 lines.
  w.ue(s.refs).bit(0).ue(s.widthMbs - 1).ue(s.heightMapUnits - 1).bit(s.frameMbsOnly);
  // mb_adaptive_frame_field_flag exists only when field coding is allowed.
  if (!s.frameMbsOnly) w.bit(0);
  w.bit(1).bit(0).bit(0);  // direct_8x8_inference, frame_cropping, vui
  return w.nal();
}

// The profile and level given here go into the record's own header and are independent of those
// inside the SPSs, so a test can make either one exceed the table alone. The low two bits of 0xFF
// announce 4-byte NAL lengths, and the SPS count has five bits, so at most 31 fit.
Bytes record(const std::vector<Bytes>& spss, std::uint8_t profile = 100, std::uint8_t level = 40) {
  Bytes r{1, profile, 0, level, 0xFF, static_cast<std::uint8_t>(0xE0 | spss.size())};
  for (const auto& sps : spss) {
    r.push_back(static_cast<std::uint8_t>(sps.size() >> 8));
    r.push_back(static_cast<std::uint8_t>(sps.size()));
    r.insert(r.end(), sps.begin(), sps.end());
  }
  // One PPS follows: a count of 1, a 16-bit length of 4 and its four bytes.
  r.insert(r.end(), {1, 0, 4, 0x68, 0xEB, 0xE3, 0xCB});
  return r;
}

// The SPS inside a one-SPS record.
Bytes firstSps(const Bytes& r) { return Bytes(r.begin() + 8, r.begin() + 8 + (r[6] << 8 | r[7])); }

TEST(StreamBounds, RealEncodersConfigurationsAreReadAndHeldToTheTable) {
  // Sizes are the coded ones, in whole macroblocks: 360 lines need 23 rows of 16, hence 368.
  struct Row {
    const char* name;
    const Bytes& record;
    std::uint32_t profile, width, height, refs;
    const char* refusal;  // empty: within
  } rows[] = {
      {"x264 baseline 640x360", kBaseline640, 66, 640, 368, 3, ""},
      {"x264 high 640x360 (3 references and a B pyramid)", kHigh640, 100, 640, 368, 4, ""},
      {"x264 high 4:4:4", kHigh444, 244, 640, 368, 4, "profile 244"},
      {"x264 high 2000x1200", k2000x1200, 100, 2000, 1200, 4, "coded size 2000x1200"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string error;
    const auto sps = live::parseSps(firstSps(r.record), &error);
    // The parser has to succeed even for the rows that are refused. It only reads the fields;
    // holding them to the table is the work of checkAvcConfigurationRecord.
    ASSERT_TRUE(sps) << error;
    EXPECT_EQ(sps->profileIdc, r.profile);
    EXPECT_EQ(sps->codedWidth, r.width);
    EXPECT_EQ(sps->codedHeight, r.height);
    // The reference count in the 4:4:4 row is not compared, so don't take its 4 as a confirmed
    // value.
    if (r.profile != 244) {
      EXPECT_EQ(sps->maxNumRefFrames, r.refs);
    }
    // Starts at 0, a value no record can announce, so the 4 expected below shows that the check
    // filled it in.
    int lengthSize = 0;
    const std::string why = live::checkAvcConfigurationRecord(r.record, &lengthSize);
    if (*r.refusal == '\0') {
      EXPECT_EQ(why, "");
      EXPECT_EQ(lengthSize, 4);
    } else {
      EXPECT_NE(why.find(r.refusal), std::string::npos) << why;
    }
  }
}

TEST(StreamBounds, EachFieldOfTheSpsIsHeldToItsBound) {
  // Several rows pin down which reason is given when more than one bound is broken: the interlaced
  // 1920x1120 shape must be refused for its size, and the 8208x8208 one for its references.
  // Reordering the checks behind them can therefore fail this test. The widest row needs (2^32 -
  // 1) x 16 samples, more than 32 bits hold.
  struct Row {
    const char* name;
    SpsSpec shape;
    const char* refusal;  // a piece of the reason; empty: within
  } rows[] = {
      {"1080p high, 4 references, level 5.1", {.level = 51}, ""},
      {"portrait 1088x1920", {.widthMbs = 68, .heightMapUnits = 120}, ""},
      {"interlaced 1920x1088 (field map units)", {.heightMapUnits = 34, .frameMbsOnly = 0}, "field coding"},
      {"interlaced 16x32", {.widthMbs = 1, .heightMapUnits = 1, .frameMbsOnly = 0}, "field coding"},
      {"main profile", {.profile = 77}, ""},
      {"baseline profile", {.profile = 66}, ""},
      {"high with scaling lists", {.scalingLists = true}, ""},
      {"picture order type 1", {.pocType = 1}, ""},
      {"width 1936", {.widthMbs = 121, .heightMapUnits = 10}, "coded size 1936x160"},
      {"height 1936", {.widthMbs = 10, .heightMapUnits = 121}, "coded size 160x1936"},
      {"1920x1104: too many pixels", {.heightMapUnits = 69}, "coded size 1920x1104"},
      {"interlaced beyond", {.heightMapUnits = 35, .frameMbsOnly = 0}, "coded size 1920x1120"},
      {"8208x8208 with 16 references", {.refs = 16, .widthMbs = 513, .heightMapUnits = 513}, "max_num_ref_frames 16"},
      {"5 references", {.refs = 5, .widthMbs = 20, .heightMapUnits = 15}, "max_num_ref_frames 5"},
      {"level 5.2", {.level = 52}, "level_idc 52"},
      {"extended profile", {.profile = 88}, "profile_idc 88"},
      {"high 10 profile", {.profile = 110}, "profile_idc 110"},
      {"4:2:2", {.chroma = 2}, "chroma_format_idc 2"},
      {"monochrome", {.chroma = 0}, "chroma_format_idc 0"},
      {"10-bit luma", {.lumaMinus8 = 2}, "bit depth 10/8"},
      {"9-bit chroma", {.chromaMinus8 = 1}, "bit depth 8/9"},
      {"huge width (2^32 - 1 macroblocks)", {.widthMbs = 0xFFFFFFFFull, .heightMapUnits = 1}, "coded size"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes nal = spsNal(r.shape);
    std::string error;
    const auto sps = live::parseSps(nal, &error);
    ASSERT_TRUE(sps) << error;
    // The record's header says profile 100 and level 40 for all rows, so a refusal over the
    // profile or level must come from the SPS inside. The accepted baseline and main rows also
    // show that the two profiles need not agree.
    const std::string why = live::checkAvcConfigurationRecord(record({nal}));
    if (*r.refusal == '\0') {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(r.refusal), std::string::npos) << why;
    }
  }
}

TEST(StreamBounds, HostileSpsBytesAreRefusedWithoutReadingPastThem) {
  // Every cut of a real SPS and of one with scaling lists either fails or reads the
  // same fields as the whole (the fields end before the VUI).
  for (const Bytes& whole : {firstSps(kHigh640), spsNal({.scalingLists = true}), spsNal({.pocType = 1})}) {
    const auto full = live::parseSps(whole);
    ASSERT_TRUE(full);
    for (std::size_t n = 0; n < whole.size(); ++n) {
      // The cut is copied into a vector of its own, so a read past its end leaves the buffer
      // instead of quietly finding the remaining bytes of `whole`.
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      std::string error;
      const auto sps = live::parseSps(cut, &error);
      // Success is allowed because a cut near the end may take away only bits that follow the
      // compared fields. A failure must then give a reason.
      if (sps) {
        EXPECT_EQ(sps->codedWidth, full->codedWidth) << n;
        EXPECT_EQ(sps->codedHeight, full->codedHeight) << n;
        EXPECT_EQ(sps->maxNumRefFrames, full->maxNumRefFrames) << n;
      } else {
        EXPECT_FALSE(error.empty());
      }
    }
  }
  struct Row {
    const char* name;
    Bytes nal;
    const char* error;
  };
  BitWriter zeros40;
  // The 40 zeros stand where seq_parameter_set_id is read. nal() writes those five zero bytes as
  // 00 00 03 00 00 03 00, so the parser meets the whole run only if it removes the inserted 3s
  // first.
  zeros40.bits(0x67, 8).bits(66, 8).bits(0, 8).bits(30, 8).bits(0, 40).bit(1).bits(0, 16);
  BitWriter spsId32;
  // Valid ids run from 0 to 31, so 32 is the first one beyond.
  spsId32.bits(0x67, 8).bits(66, 8).bits(0, 8).bits(30, 8).ue(32).ue(0).ue(0).ue(2);
  BitWriter wildScale;
  // Everything up to the first scaling list is valid, so the parser gets as far as the delta; its
  // permitted range is -128 to 127.
  wildScale.bits(0x67, 8).bits(100, 8).bits(0, 8).bits(30, 8).ue(0).ue(1).ue(0).ue(0).bit(0).bit(1).bit(1).se(300);
  BitWriter pocCycle;
  // The count is announced but none of its offsets follow. The expected reason names the count, so
  // it has to be refused before the parser tries to read 100,000 values and runs out of bytes.
  pocCycle.bits(0x67, 8).bits(66, 8).bits(0, 8).bits(30, 8).ue(0).ue(0).ue(1).bit(0).se(0).se(0).ue(100000);
  BitWriter chroma7;
  chroma7.bits(0x67, 8).bits(100, 8).bits(0, 8).bits(30, 8).ue(0).ue(7);
  const Row rows[] = {
      {"40 leading zeros", zeros40.nal(), "too large"},
      {"seq_parameter_set_id 32", spsId32.nal(), "seq_parameter_set_id"},
      {"delta_scale 300", wildScale.nal(), "delta_scale"},
      {"100,000 picture order offsets", pocCycle.nal(), "num_ref_frames_in_pic_order_cnt_cycle"},
      {"chroma_format_idc 7", chroma7.nal(), "chroma_format_idc"},
      {"a PPS, not an SPS", Bytes{0x68, 0xEB, 0xE3}, "not an SPS"},
      {"empty", Bytes{}, "not an SPS"},
      {"only the header", Bytes{0x67}, "cut short"},
      {"8 KiB",
       [] {
         // The first byte makes it look like an SPS, so it is the length that has to be refused.
         // 8192 still fits the 16-bit length field when record() wraps it below.
         Bytes b(8192, 0xFF);
         b[0] = 0x67;
         return b;
       }(),
       "8192 bytes"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string error;
    EXPECT_FALSE(live::parseSps(r.nal, &error));
    EXPECT_NE(error.find(r.error), std::string::npos) << error;
    // The same bytes must also be refused when they arrive inside a record, whichever reason is
    // given there.
    EXPECT_NE(live::checkAvcConfigurationRecord(record({r.nal})), "");
  }
}

TEST(StreamBounds, AvcRecordsAndPicturesAreReadWithinTheirBytes) {
  const Bytes good = spsNal({});
  const Bytes big = spsNal({.widthMbs = 200, .heightMapUnits = 200});
  // The rows that patch a record use its fixed layout: byte 0 is the version, the low two bits of
  // byte 4 the NAL length size minus one, and bytes 6 and 7 the first SPS's length. The SPS starts
  // at byte 8, so 8 + 26 ends a record right after a 26-byte SPS.
  struct Row {
    const char* name;
    Bytes record;
    const char* refusal;
  } rows[] = {
      {"two SPSs, the second beyond", record({good, big}), "coded size 3200x3200"},
      {"no SPS", record({}), "without an SPS"},
      {"version 0",
       [&] {
         auto r = record({good});
         r[0] = 0;
         return r;
       }(),
       "version 0"},
      {"the record's profile 244", record({good}, 244), "profile 244"},
      {"the record's level 62", record({good}, 100, 62), "level 62"},
      {"SPS length past the end",
       [&] {
         auto r = record({good});
         // The length becomes at least 240 bytes, far more than this short record has left.
         r[7] = 0xF0;
         return r;
       }(),
       "cut short"},
      {"cut before the PPS count", Bytes(kHigh640.begin(), kHigh640.begin() + 8 + 26), "cut short"},
      {"a 3-byte NAL length",
       [&] {
         auto r = record({good});
         // The low two bits are now 2, which announces 3-byte lengths.
         r[4] = 0xFE;
         return r;
       }(),
       "length size of 3"},
      {"five bytes", Bytes{1, 100, 0, 40, 0xFF}, "cut short"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string why = live::checkAvcConfigurationRecord(r.record);
    EXPECT_NE(why.find(r.refusal), std::string::npos) << why;
  }

  // Puts a big-endian length of `lengthSize` bytes before each NAL: a 5-byte slice gets 00 00 00
  // 05 with size 4, or just 05 with size 1. A NAL too long for the prefix would have its length
  // truncated without notice, so keep them under 256 bytes for size 1.
  const auto picture = [](const std::vector<Bytes>& nals, int lengthSize) {
    Bytes out;
    for (const auto& nal : nals) {
      for (int i = lengthSize - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(nal.size() >> (8 * i)));
      out.insert(out.end(), nal.begin(), nal.end());
    }
    return out;
  };
  const Bytes slice{0x65, 0x88, 0x84, 0x00, 0x33};
  EXPECT_EQ(live::checkAvcPicture(picture({good, slice}, 4), 4), "");
  EXPECT_EQ(live::checkAvcPicture(picture({slice}, 1), 1), "");
  EXPECT_NE(live::checkAvcPicture(picture({big, slice}, 4), 4).find("in-band H.264 coded size"), std::string::npos);
  // Here the large SPS comes after the slice, so the check can't stop at the first picture data.
  EXPECT_NE(live::checkAvcPicture(picture({slice, big}, 2), 2).find("in-band"), std::string::npos);
  // Each of the five SPSs would pass alone, as the first picture above shows, so only their number
  // can be the reason.
  EXPECT_NE(live::checkAvcPicture(picture({good, good, good, good, good, slice}, 4), 4).find("more than 4 SPSs"),
            std::string::npos);
  Bytes overrun = picture({slice}, 4);
  // Byte 3 is the low byte of the 4-byte length, which now claims 64 bytes where 5 follow.
  overrun[3] = 0x40;
  EXPECT_NE(live::checkAvcPicture(overrun, 4).find("cut short"), std::string::npos);
  EXPECT_NE(live::checkAvcPicture(Bytes{0, 0}, 4).find("cut short"), std::string::npos);
}

TEST(StreamBounds, AacConfigurationsAreHeldToTheTable) {
  // HE-AAC has two rates, the core's and the SBR output's, and both count: a 48 kHz core is within
  // the table by itself, yet the row that doubles it to 96 kHz is refused. A rate written out in
  // full instead of by index is held to the same limit.
  struct Row {
    const char* name;
    Bytes config;
    const char* refusal;
  } rows[] = {
      {"LC 44.1 kHz stereo", {0x12, 0x10}, ""},
      {"LC 48 kHz mono", {0x11, 0x88}, ""},
      {"LC 8 kHz stereo", {0x15, 0x90}, ""},
      {"HE-AAC 24 kHz core, 48 kHz out, stereo", {0x2B, 0x11, 0x88, 0x00}, ""},
      {"LC 96 kHz stereo", {0x10, 0x10}, "sampling frequency 96000"},
      {"LC 64 kHz", {0x11, 0x10}, "sampling frequency 64000"},
      {"explicit 192 kHz", {0x17, 0x81, 0x77, 0x00, 0x10}, "sampling frequency 192000"},
      {"HE-AAC 48 kHz core, 96 kHz out", {0x29, 0x90, 0x08, 0x00}, "SBR sampling frequency 96000"},
      {"5.1 channels", {0x12, 0x30}, "channel configuration 6"},
      {"channels in a PCE", {0x12, 0x00}, "channel configuration 0"},
      {"reserved frequency index 13", {0x16, 0x90}, "reserved AAC sampling frequency index 13"},
      {"escape object type, cut short", {0xF8}, "cut short"},
      {"one byte", {0x12}, "cut short"},
      {"none", {}, "cut short"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string why = live::checkAudioSpecificConfig(r.config);
    if (*r.refusal == '\0') {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(r.refusal), std::string::npos) << why;
    }
  }
}

// A 16-bit big-endian length and the characters, without a type marker. That is how AMF0 writes
// keys; metadata() puts the string marker 0x02 in front to use it for the tag's name as well.
Bytes amfKey(const std::string& s) {
  Bytes b{static_cast<std::uint8_t>(s.size() >> 8), static_cast<std::uint8_t>(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

// onMetaData as an ECMA array (declaring `declared` entries) of `entries` numbers, or an object.
Bytes metadata(std::size_t entries, std::uint32_t declared, bool object = false, std::size_t valueBytes = 0) {
  Bytes b{0x02};
  const Bytes name = amfKey("onMetaData");
  b.insert(b.end(), name.begin(), name.end());
  if (object) {
    b.push_back(0x03);
  } else {
    // The declared count is written as given and need not match `entries`, which lets a test
    // understate it. An object has no count, so `declared` is ignored in that form.
    b.insert(b.end(), {0x08, static_cast<std::uint8_t>(declared >> 24), static_cast<std::uint8_t>(declared >> 16),
                       static_cast<std::uint8_t>(declared >> 8), static_cast<std::uint8_t>(declared)});
  }
  for (std::size_t i = 0; i < entries; ++i) {
    const Bytes key = amfKey("k" + std::to_string(i));
    b.insert(b.end(), key.begin(), key.end());
    if (valueBytes) {
      // Large values use the long string type 0x0C, as an ordinary AMF0 string has only a 16-bit
      // length. The top length byte is fixed at 0, so `valueBytes` must stay below 2^24.
      b.insert(b.end(), {0x0C, 0, static_cast<std::uint8_t>(valueBytes >> 16),
                         static_cast<std::uint8_t>(valueBytes >> 8), static_cast<std::uint8_t>(valueBytes)});
      b.insert(b.end(), valueBytes, 'x');
    } else {
      b.insert(b.end(), {0x00, 0x40, 0x59, 0, 0, 0, 0, 0, 0});
    }
  }
  // An empty key and the end marker 0x09 close both forms. The tests below count on these being
  // exactly the last three bytes.
  b.insert(b.end(), {0x00, 0x00, 0x09});
  return b;
}

TEST(StreamBounds, OnMetaDataIsBoundedInSizeAndEntries) {
  Bytes deep = metadata(0, 0, true);
  // Takes off the end marker so that the keys added next fall inside the object. Each turn adds a
  // key whose value opens another object, one level deeper.
  deep.resize(deep.size() - 3);
  for (int i = 0; i < 12; ++i) {
    const Bytes key = amfKey("d");
    deep.insert(deep.end(), key.begin(), key.end());
    deep.push_back(0x03);
  }
  Bytes cut = metadata(10, 10);
  // Removes the three-byte end marker and the last two bytes of the tenth number.
  cut.resize(cut.size() - 5);
  Bytes unknownType = metadata(1, 1);
  // The offset adds the string marker and name length (3), "onMetaData" (10), the array marker and
  // count (5) and the key "k0" with its length (4). That makes byte 22; a change to metadata()'s
  // layout must be carried over here.
  unknownType[3 + 10 + 5 + 4] = 0x11;  // the first value's type
  struct Row {
    const char* name;
    Bytes body;
    const char* refusal;
  } rows[] = {
      {"64 entries", metadata(64, 64), ""},
      {"64 entries in an object", metadata(64, 0, true), ""},
      {"a 60 KiB entry", metadata(1, 1, false, 60 * 1024), ""},
      {"65 entries", metadata(65, 65), "more than 64 entries"},
      {"1,000 entries declared as 1", metadata(1000, 1), "more than 64 entries"},
      {"65 entries in an object", metadata(65, 0, true), "more than 64 entries"},
      {"over 64 KiB", metadata(2, 2, false, 33 * 1024), "script tag of"},
      {"nested 12 deep", deep, "not well-formed"},
      {"cut short", cut, "not well-formed"},
      {"unknown AMF type", unknownType, "not well-formed"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string why = live::checkMetadataTag(r.body);
    if (*r.refusal == '\0') {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(r.refusal), std::string::npos) << why;
    }
  }
}

// Builds the five-byte AVC video header: frame type and codec share the first byte, then come the
// packet type (0 for a configuration, 1 for a picture) and a composition time of zero.
Bytes videoTag(std::uint8_t first, std::uint8_t packetType, const Bytes& payload) {
  Bytes b{first, packetType, 0, 0, 0};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

TEST(StreamBounds, TheGuardHoldsAStreamToTheTableTagByTagIncludingLaterChanges) {
  // Already carries its 4-byte length, matching the length size the x264 configurations announce,
  // so it can be used as a whole picture or appended to another NAL.
  const Bytes slice{0, 0, 0, 5, 0x65, 0x88, 0x84, 0x00, 0x33};
  Bytes inBandBig;
  {
    const Bytes big = spsNal({.widthMbs = 513, .heightMapUnits = 513});
    // Only the low length byte is filled in, which holds as long as this SPS is shorter than 256
    // bytes.
    inBandBig = {0, 0, 0, static_cast<std::uint8_t>(big.size())};
    inBandBig.insert(inBandBig.end(), big.begin(), big.end());
    inBandBig.insert(inBandBig.end(), slice.begin(), slice.end());
  }
  // `type` is the FLV tag type: 8 for sound, 9 for video, 18 for script data. A tag can have three
  // outcomes: passed, refused with a reason, or held back, which is an empty reason with `skipped`
  // set.
  struct Step {
    std::uint8_t type;
    Bytes body;
    const char* refusal;  // empty: passes
    bool skipped = false;
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
  } rows[] = {
      {"a phone's stream",
       {{18, metadata(10, 10), ""},
        {9, videoTag(0x17, 0, kHigh640), ""},
        {8, Bytes{0xAF, 0x00, 0x12, 0x10}, ""},
        {9, videoTag(0x17, 1, slice), ""},
        {8, Bytes{0xAF, 0x01, 0x21, 0x00}, ""},
        {9, videoTag(0x27, 1, slice), ""}}},
      {"a picture before the configuration is held back",
       {{9, videoTag(0x17, 1, slice), "", true},
        {9, videoTag(0x17, 0, kBaseline640), ""},
        {9, videoTag(0x17, 1, slice), ""}}},
      {"the configuration changes to one beyond",
       {{9, videoTag(0x17, 0, kHigh640), ""},
        {9, videoTag(0x17, 1, slice), ""},
        {9, videoTag(0x17, 0, k2000x1200), "2000x1200"}}},
      {"a configuration sent as a command frame is held to the table too",
       {{9, videoTag(0x57, 0, k2000x1200), "2000x1200"}}},
      {"a command frame is held back",
       {{9, videoTag(0x17, 0, kHigh640), ""}, {9, videoTag(0x57, 1, inBandBig), "", true}}},
      {"a picture carries a big SPS in band",
       {{9, videoTag(0x17, 0, kHigh640), ""}, {9, videoTag(0x17, 1, inBandBig), "in-band"}}},
      {"the sound changes to 96 kHz",
       {{8, Bytes{0xAF, 0x00, 0x12, 0x10}, ""}, {8, Bytes{0xAF, 0x00, 0x10, 0x10}, "96000"}}},
      {"a configuration of two bytes", {{9, Bytes{0x17, 0x00}, "cut short"}}},
      {"a picture of three bytes is held back",
       {{9, videoTag(0x17, 0, kHigh640), ""}, {9, Bytes{0x27, 0x01, 0}, "", true}}},
      {"HEVC (codec 12)", {{9, Bytes{0x1C, 0x00, 0, 0, 0, 1}, "video codec 12"}}},
      {"an extended video header", {{9, Bytes{0x90, 'h', 'v', 'c', '1'}, "video codec"}}},
      {"MP3 sound", {{8, Bytes{0x2F, 0xFF, 0xFB}, "sound format 2"}}},
      {"a 100 KiB onMetaData", {{18, metadata(1, 1, false, 100 * 1024), "script tag of"}}},
      {"other script data passes to the relay, which leaves it out", {{18, Bytes{0x02, 0x00, 0x01, 'x'}, ""}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // One guard serves all steps of a row, because what it lets through depends on earlier tags:
    // the same slice is held back before a configuration and passes after one. A new guard for
    // each row keeps that state from leaking into the next.
    live::StreamGuard guard;
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
      const auto& s = r.steps[i];
      // Cleared for each step, so a true left by an earlier tag can't be mistaken for this one's
      // answer.
      bool skip = false;
      const std::string why = guard.check(s.type, s.body, &skip);
      if (*s.refusal == '\0') {
        EXPECT_EQ(why, "") << "step " << i;
      } else {
        EXPECT_NE(why.find(s.refusal), std::string::npos) << "step " << i << ": " << why;
      }
      // Compared after refusals too: a refused tag must not be reported as held back as well.
      EXPECT_EQ(skip, s.skipped) << "step " << i;
    }
  }
}

}  // namespace
