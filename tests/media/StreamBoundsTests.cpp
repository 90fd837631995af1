// The player's stream bounds over byte tables: SPS NAL units written field by field (hostile
// exp-Golomb codes too), AVC and AAC configurations, and the FLV guard that passes a stream
// to the demuxer tag by tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/media/FFmpegMediaPlayerInput.h"
#include "platform/media/StreamBounds.h"
#include "tests/media/StreamFixtures.h"

namespace {

using kwltest::Bytes;
using kwltest::SpsSpec;

SpsSpec sized(int width, int height, std::uint64_t refs = 3, int profile = 100) {
  SpsSpec s;
  s.profile = profile;
  s.widthMbsMinus1 = std::uint64_t(width / 16 - 1);
  s.heightMapUnitsMinus1 = std::uint64_t(height / 16 - 1);
  s.refs = refs;
  return s;
}

TEST(StreamBounds, SpsWithinTheTableIsTakenAndEveryFieldBeyondItIsRefused) {
  struct Row {
    const char* name;
    SpsSpec shape;
    const char* refusal;  // a word of the reason; "" when within
  };
  SpsSpec field = sized(1920, 544);
  field.frameMbsOnly = false;  // field coding: twice the map units
  SpsSpec fieldTall = sized(1920, 1088);
  fieldTall.frameMbsOnly = false;
  SpsSpec fieldSmall = sized(16, 16, 1, 77);
  fieldSmall.frameMbsOnly = false;
  SpsSpec chroma422 = sized(1280, 720);
  chroma422.chromaFormat = 2;
  SpsSpec tenBit = sized(1280, 720);
  tenBit.bitDepthLuma = tenBit.bitDepthChroma = 10;
  SpsSpec level52 = sized(1280, 720);
  level52.level = 52;
  SpsSpec scaling = sized(1920, 1088, 4);
  scaling.scalingMatrix = true;
  SpsSpec pocOne = sized(640, 368, 1, 77);
  pocOne.pocType = 0;
  pocOne.log2MaxPocLsbMinus4 = 2;
  const std::vector<Row> rows = {
      {"720p high", sized(1280, 720), ""},
      {"1080p coded 1920x1088, 4 references", sized(1920, 1088, 4), ""},
      {"portrait 1088x1920", sized(1088, 1920), ""},
      {"baseline 320x240", sized(320, 240, 1, 66), ""},
      {"main, POC type 0", pocOne, ""},
      {"high with a scaling matrix", scaling, ""},
      {"8208x8208 with 16 references", sized(8208, 8208, 16), "coded size"},
      {"16 references at 720p", sized(1280, 720, 16), "reference"},
      {"5 references", sized(1280, 720, 5), "reference"},
      {"1920x1920: each side fits, the area does not", sized(1920, 1920), "coded size"},
      {"2048x64: too wide", sized(2048, 64), "coded size"},
      {"field coded 1920x2176", fieldTall, "coded size"},
      {"field coded 1920x1088", field, "field coding"},
      {"field coded 16x32", fieldSmall, "field coding"},
      {"high 4:4:4 profile", sized(1280, 720, 3, 244), "profile"},
      {"extended profile", sized(1280, 720, 3, 88), "profile"},
      {"4:2:2", chroma422, "chroma"},
      {"10 bits", tenBit, "bit depth"},
      {"level 5.2", level52, "level"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes nal = kwltest::makeSps(row.shape);
    const std::string refusal = media::checkAvcSps(nal);
    if (row.refusal[0] == '\0') {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_NE(refusal.find(row.refusal), std::string::npos) << refusal;
    }
  }
  // Read without its emulation prevention bytes, this SPS is 16x48 in frames and its syntax
  // breaks after the coded size; the decoder then reads it with them, as 16x32 in fields.
  EXPECT_NE(media::checkAvcSps(kwltest::kSpsFieldsWithEmulationPrevention).find("field coding"), std::string::npos);
  // The fields read are the ones written, emulation prevention taken out (a width and a
  // height of 2^24 macroblocks make runs of zero bytes in the bits).
  const auto f = media::parseAvcSps(kwltest::makeSps(sized(1920, 1088, 4)));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->codedWidth, 1920u);
  EXPECT_EQ(f->codedHeight, 1088u);
  EXPECT_EQ(f->maxNumRefFrames, 4u);
  SpsSpec huge = sized(16, 16, 0, 66);
  huge.widthMbsMinus1 = huge.heightMapUnitsMinus1 = 1u << 24;
  const Bytes escaped = kwltest::makeSps(huge);
  const Bytes prevention = {0, 0, 3};
  EXPECT_NE(std::search(escaped.begin(), escaped.end(), prevention.begin(), prevention.end()), escaped.end());
  const auto hugeFields = media::parseAvcSps(escaped);
  ASSERT_TRUE(hugeFields);
  EXPECT_EQ(hugeFields->codedWidth, ((1ull << 24) + 1) * 16);
  EXPECT_EQ(hugeFields->codedHeight, ((1ull << 24) + 1) * 16);
}

TEST(StreamBounds, HostileExpGolombCodesAreRefusedWithoutOverflow) {
  struct Row {
    const char* name;
    Bytes nal;
    const char* refusal;
  };
  // profile 66, level 30, then hand-made codes.
  auto withCodes = [](auto&& write) {
    kwltest::BitWriter w;
    w.bits(66, 8);
    w.bits(0, 8);
    w.bits(30, 8);
    write(w);
    Bytes nal = {0x67};
    const Bytes payload = kwltest::escapeRbsp(w.finish());
    nal.insert(nal.end(), payload.begin(), payload.end());
    return nal;
  };
  const auto widest = withCodes([](kwltest::BitWriter& w) {
    w.ue(0), w.ue(0), w.ue(2), w.ue(1), w.bit(0);
    w.ue(0xfffffffeull);  // the largest ue(v): 31 leading zeros
    w.ue(0xfffffffeull);
    w.bit(0);  // field coding doubles it again
  });
  const auto tooManyZeros = withCodes([](kwltest::BitWriter& w) {
    w.ue(0), w.ue(0), w.ue(2), w.ue(1), w.bit(0);
    w.bits(0, 40);  // no end to the leading zeros within 32
    w.bits(1, 1);
  });
  const auto endsEarly = withCodes([](kwltest::BitWriter& w) { w.ue(0), w.ue(0), w.ue(2), w.ue(1); });
  const auto refsHuge = withCodes([](kwltest::BitWriter& w) {
    w.ue(0), w.ue(0), w.ue(2), w.ue(0xfffffffeull), w.bit(0), w.ue(19), w.ue(14), w.bit(1);
  });
  const auto badSpsId = withCodes([](kwltest::BitWriter& w) { w.ue(32), w.ue(0), w.ue(2), w.ue(1), w.bit(0), w.ue(19), w.ue(14), w.bit(1); });
  const auto pocCycleHuge = withCodes([](kwltest::BitWriter& w) {
    w.ue(0), w.ue(0), w.ue(1), w.bit(0), w.se(0), w.se(0), w.ue(100000);
  });
  const std::vector<Row> rows = {
      {"width and height of 2^32 macroblocks", widest, "coded size"},
      {"a code of 40 leading zeros", tooManyZeros, "cannot be read"},
      {"ends before the size", endsEarly, "cannot be read"},
      {"2^32-2 reference pictures", refsHuge, "reference"},
      {"sps id 32", badSpsId, "cannot be read"},
      {"a POC cycle of 100000", pocCycleHuge, "cannot be read"},
      {"an empty NAL unit", {}, "cannot be read"},
      {"a PPS, not an SPS", kwltest::makePps(), "cannot be read"},
      {"the forbidden bit", {0xe7, 66, 0, 30, 0xff}, "cannot be read"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string refusal = media::checkAvcSps(row.nal);
    EXPECT_NE(refusal.find(row.refusal), std::string::npos) << refusal;
  }
  const auto widestFields = media::parseAvcSps(widest);
  ASSERT_TRUE(widestFields);
  EXPECT_EQ(widestFields->codedWidth, 0xffffffffull * 16);
  EXPECT_EQ(widestFields->codedHeight, 0xffffffffull * 32);
}

TEST(StreamBounds, DecoderConfigurationsAreCheckedWholeInEitherForm) {
  const Bytes good = kwltest::makeSps(sized(1280, 720));
  const Bytes big = kwltest::makeSps(sized(8208, 8208, 16));
  Bytes annexB = {0, 0, 0, 1};
  annexB.insert(annexB.end(), good.begin(), good.end());
  annexB.insert(annexB.end(), {0, 0, 1});
  annexB.insert(annexB.end(), big.begin(), big.end());
  Bytes truncated = kwltest::makeAvcC({good});
  truncated.resize(12);
  struct Row {
    const char* name;
    Bytes config;
    bool within;
  };
  const std::vector<Row> rows = {
      {"one SPS", kwltest::makeAvcC({good}), true},
      {"no SPS (they come in the stream)", kwltest::makeAvcC({}), true},
      {"nothing", {}, true},
      {"the second SPS too big", kwltest::makeAvcC({good, big}), false},
      {"cut inside an SPS", truncated, false},
      {"a record of six bytes", {1, 100, 0, 40, 0xff, 0xe1}, false},
      {"Annex B with a big SPS after a good one", annexB, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(media::checkAvcDecoderConfiguration(row.config).empty(), row.within)
        << media::checkAvcDecoderConfiguration(row.config);
  }
}

TEST(StreamBounds, AacConfigurationsWithinAndBeyondTheTable) {
  struct Row {
    const char* name;
    Bytes asc;
    const char* refusal;
  };
  const std::vector<Row> rows = {
      {"LC 44.1 kHz stereo", {0x12, 0x10}, ""},
      {"LC 48 kHz mono", {0x11, 0x88}, ""},
      {"HE-AAC 24 kHz core, 48 kHz SBR", {0x2b, 0x11, 0x88, 0x00}, ""},
      {"LC 96 kHz stereo", {0x10, 0x10}, "sample rate"},
      {"LC 48 kHz with 6 channels", {0x11, 0xb0}, "channel"},
      {"channels from a program config element", {0x11, 0x80}, "channel"},
      {"an explicit rate of 192 kHz", {0x17, 0x81, 0x77, 0x00, 0x10}, "sample rate"},
      {"HE-AAC with SBR at 96 kHz", {0x2b, 0x10, 0x08, 0x00}, "sample rate"},
      {"a reserved rate index", {0x16, 0x90}, "cannot be read"},
      {"one byte", {0x12}, "cannot be read"},
      {"object type 0", {0x01, 0x10}, "cannot be read"},
      {"an escaped object type, cut short", {0xf8}, "cannot be read"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string refusal = media::checkAacAudioSpecificConfig(row.asc);
    if (row.refusal[0] == '\0') {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_NE(refusal.find(row.refusal), std::string::npos) << refusal;
    }
  }
}

// ---- the FLV guard ----

// The guard's output for `input` fed in pieces of `piece` bytes.
struct Guarded {
  Bytes out;
  std::string refusal;
  int dropped = 0;
};
Guarded guard(const Bytes& input, std::size_t piece = 7) {
  media::FlvStreamGuard g;
  Guarded result;
  for (std::size_t i = 0; i < input.size(); i += piece) {
    g.feed(std::span<const std::uint8_t>(input.data() + i, std::min(piece, input.size() - i)), result.out);
  }
  result.refusal = g.refusal();
  result.dropped = g.scriptTagsDropped();
  return result;
}

bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(FlvStreamGuard, PassesAStreamWithinTheBoundsAsItCameAndRefusesEachConfigurationBeyondThem) {
  const Bytes goodSps = kwltest::makeSps(sized(1280, 720));
  const Bytes bigSps = kwltest::makeSps(sized(8208, 8208, 16));
  const Bytes slice = {0x65, 0x88, 0x84, 0x00, 0x33};
  auto start = [&](const Bytes& sps) {
    Bytes s = kwltest::flvHeader();
    kwltest::appendTag(s, 18, 0, kwltest::metadataTag(12));
    kwltest::appendTag(s, 9, 0, kwltest::avcSequenceHeader(kwltest::makeAvcC({sps})));
    kwltest::appendTag(s, 8, 0, kwltest::aacSequenceHeader({0x12, 0x10}));
    kwltest::appendTag(s, 9, 0, kwltest::avcPicture({slice}));
    kwltest::appendTag(s, 8, 0, {0xaf, 1, 0x21, 0x10});
    return s;
  };
  const Bytes good = start(goodSps);
  {
    SCOPED_TRACE("within");
    for (const std::size_t piece : {std::size_t(1), std::size_t(7), good.size()}) {
      const Guarded g = guard(good, piece);
      EXPECT_EQ(g.refusal, "");
      EXPECT_EQ(g.out, good);
    }
  }
  struct Row {
    const char* name;
    Bytes stream;
    const char* refusal;
    Bytes neverPassed;  // bytes that must not reach the demuxer
  };
  Bytes midStream = good;  // a later configuration beyond the bounds
  kwltest::appendTag(midStream, 9, 40, kwltest::avcSequenceHeader(kwltest::makeAvcC({bigSps})));
  kwltest::appendTag(midStream, 9, 40, kwltest::avcPicture({slice}));
  Bytes inBand = good;  // an SPS among a picture's NAL units
  kwltest::appendTag(inBand, 9, 40, kwltest::avcPicture({bigSps, kwltest::makePps(), slice}));
  Bytes asRecord = good;  // a picture packet the decoder would take for a configuration record
  {
    Bytes record = kwltest::makeAvcC({bigSps}, 1);
    Bytes packet = {0x17, 1, 0, 0, 0};
    packet.insert(packet.end(), record.begin(), record.end());
    kwltest::appendTag(asRecord, 9, 40, packet);
  }
  Bytes aac96 = good;
  kwltest::appendTag(aac96, 8, 40, kwltest::aacSequenceHeader({0x10, 0x10}));
  Bytes vp6 = good;
  kwltest::appendTag(vp6, 9, 40, {0x14, 0, 0, 0, 0, 0});
  Bytes nellymoser = good;
  kwltest::appendTag(nellymoser, 8, 40, {0x52, 1, 2, 3});
  Bytes notFlv(64, 0x17);
  const std::vector<Row> rows = {
      {"a big SPS at the start", start(bigSps), "coded size", bigSps},
      {"a big SPS mid-stream", midStream, "coded size", bigSps},
      {"a big SPS in a picture", inBand, "coded size", bigSps},
      {"a picture packet shaped as a record", asRecord, "coded size", bigSps},
      {"AAC at 96 kHz mid-stream", aac96, "sample rate", {0xaf, 0, 0x10, 0x10}},
      {"VP6 video", vp6, "not H.264", {0x14, 0, 0, 0, 0, 0}},
      {"Nellymoser sound", nellymoser, "not AAC", {0x52, 1, 2, 3}},
      {"not FLV", notFlv, "not FLV", {0x17, 0x17}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Guarded g = guard(row.stream);
    EXPECT_NE(g.refusal.find(row.refusal), std::string::npos) << g.refusal;
    EXPECT_FALSE(contains(g.out, row.neverPassed));
  }
  // What came before a change beyond the bounds was passed as it came.
  const Guarded mid = guard(midStream);
  EXPECT_EQ(mid.out, good);
}

TEST(FlvStreamGuard, ALaterConfigurationThatFramesNalUnitsOtherwiseIsRefused) {
  // The decoder reads no record after a configuration of start codes (nor a record one of
  // whose parameter sets it cannot read) and goes on splitting packets by start codes: a
  // big SPS after a start code inside a filler unit of 4-byte length was hidden from the
  // guard, which had taken the record's framing, and reached the decoder.
  const Bytes goodSps = kwltest::makeSps(sized(320, 240, 1, 66));
  const Bytes bigSps = kwltest::makeSps(sized(8208, 8208, 16));
  const Bytes startCode = {0, 0, 0, 1};
  auto startCodes = [&](const std::vector<Bytes>& nals) {
    Bytes b;
    for (const Bytes& nal : nals) {
      b.insert(b.end(), startCode.begin(), startCode.end());
      b.insert(b.end(), nal.begin(), nal.end());
    }
    return b;
  };
  const Bytes slice = {0x65, 0x88, 0x84, 0x00, 0x33};
  const Bytes annexBConfig = kwltest::avcSequenceHeader(startCodes({goodSps, kwltest::makePps()}));
  const Bytes record4 = kwltest::avcSequenceHeader(kwltest::makeAvcC({goodSps}));
  const Bytes record1 = kwltest::avcSequenceHeader(kwltest::makeAvcC({goodSps}, 0));
  Bytes annexBPicture = {0x17, 1, 0, 0, 0};
  const Bytes annexBSlice = startCodes({slice});
  annexBPicture.insert(annexBPicture.end(), annexBSlice.begin(), annexBSlice.end());
  Bytes filler = {0x0c};  // a filler unit holding a big SPS after a start code
  const Bytes hiddenNals = startCodes({bigSps, kwltest::makePps(), slice});
  filler.insert(filler.end(), hiddenNals.begin(), hiddenNals.end());
  const Bytes hidden = kwltest::avcPicture({filler});
  Bytes shapedAsRecord = {0x17, 1, 0, 0, 0};  // a picture the decoder takes for a record of 2-byte lengths
  const Bytes record2 = kwltest::makeAvcC({goodSps}, 1);
  shapedAsRecord.insert(shapedAsRecord.end(), record2.begin(), record2.end());
  struct Row {
    const char* name;
    std::vector<Bytes> videoTags;
    bool refused;
  };
  const std::vector<Row> rows = {
      {"start codes, then a record", {annexBConfig, annexBPicture, record4, hidden}, true},
      {"4-byte lengths, then 1-byte lengths", {record4, kwltest::avcPicture({slice}), record1, hidden}, true},
      {"4-byte lengths, then start codes", {record4, kwltest::avcPicture({slice}), annexBConfig, annexBPicture}, true},
      {"a picture shaped as a record of 2-byte lengths", {record4, shapedAsRecord, hidden}, true},
      {"start codes, then start codes", {annexBConfig, annexBPicture, annexBConfig, annexBPicture}, false},
      {"4-byte lengths, then 4-byte lengths", {record4, kwltest::avcPicture({slice}), record4, hidden}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes s = kwltest::flvHeader(1);
    std::uint32_t time = 0;
    for (const Bytes& tag : row.videoTags) kwltest::appendTag(s, 9, time += 40, tag);
    const Guarded g = guard(s);
    if (row.refused) {
      EXPECT_NE(g.refusal.find("framing"), std::string::npos) << g.refusal;
      EXPECT_FALSE(contains(g.out, hiddenNals));
    } else {
      EXPECT_EQ(g.refusal, "");
      EXPECT_EQ(g.out, s);
    }
  }
}

TEST(FlvStreamGuard, APictureIsSplitAsTheDecoderGuessesItsFramingFromPacketToPacket) {
  // With 4-byte lengths the decoder splits by start codes a packet that begins with 00 00 00 01
  // and has no length it could hold after its first unit, and every packet after it until one
  // begins with a length that fits. Read by lengths, such a packet was a one-byte access unit
  // delimiter and a length past its end: the big SPS after it reached the decoder. And the
  // decoder ends a unit given by its length at a start code inside it.
  const Bytes sequence = kwltest::avcSequenceHeader(kwltest::makeAvcC({kwltest::makeSps(sized(320, 240, 1, 66))}));
  const Bytes bigSps = kwltest::makeSps(sized(8208, 8208, 16));
  const Bytes slice = {0x65, 0x88, 0x84, 0x00, 0x33};
  auto packet = [](const std::vector<Bytes>& parts) {
    Bytes p = {0x27, 1, 0, 0, 0};
    for (const Bytes& part : parts) p.insert(p.end(), part.begin(), part.end());
    return p;
  };
  const Bytes startCode = {0, 0, 0, 1};
  const Bytes delimiter = {0, 0, 0, 1, 0x09, 0xf0};  // by lengths: a unit of one byte, then 0xf0......
  Bytes hiddenNals = {0, 0, 1};  // found by start codes only
  hiddenNals.insert(hiddenNals.end(), bigSps.begin(), bigSps.end());
  // By lengths: a one-byte filler, then a filler holding the SPS after a start code.
  Bytes fillers = {0, 0, 0, 1, 0x0c};
  const std::uint32_t inner = std::uint32_t(hiddenNals.size() + 1);
  fillers.insert(fillers.end(), {0, 0, 0, std::uint8_t(inner), 0x0c});
  fillers.insert(fillers.end(), hiddenNals.begin(), hiddenNals.end());
  const Bytes byLengths = kwltest::avcPicture({Bytes{0x0c, 0, 0, 1, 0x67}, slice}, false);
  // A filler unit the decoder ends at the start code inside it, reading 00 00 01 2c as the next
  // length: 300 bytes of the big SPS and zeros.
  Bytes cutFiller = {0x0c, 0xff, 0, 0, 1, 0x2c};
  cutFiller.insert(cutFiller.end(), bigSps.begin(), bigSps.end());
  cutFiller.resize(6 + 300, 0);
  const Bytes cut = kwltest::avcPicture({cutFiller}, false);
  struct Row {
    const char* name;
    std::vector<Bytes> pictures;
    bool refused;
  };
  const std::vector<Row> rows = {
      {"a packet split by start codes", {packet({delimiter, hiddenNals})}, true},
      {"the packet after it, split the same way", {packet({delimiter, startCode, slice}), packet({fillers})}, true},
      {"a unit cut at a start code inside it", {cut}, true},
      {"lengths again from a packet that begins with one",
       {packet({delimiter, startCode, slice}), byLengths, packet({fillers})},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes s = kwltest::flvHeader(1);
    kwltest::appendTag(s, 9, 0, sequence);
    std::uint32_t time = 0;
    for (const Bytes& p : row.pictures) kwltest::appendTag(s, 9, time += 40, p);
    const Guarded g = guard(s);
    if (row.refused) {
      EXPECT_NE(g.refusal.find("coded size"), std::string::npos) << g.refusal;
      EXPECT_FALSE(contains(g.out, bigSps));
    } else {
      EXPECT_EQ(g.refusal, "");
      EXPECT_EQ(g.out, s);
    }
  }
}

TEST(FlvStreamGuard, AnAacFrameWithAnAdtsHeaderIsCheckedByItsHeader) {
  // The decoder reads a frame that begins with an ADTS sync word by its ADTS header, over the
  // configuration: a stream configured as 44.1 kHz stereo played 96 kHz 7.1.
  auto adts = [](int rateIndex, int channels) {
    return Bytes{0xaf, 1, 0xff, 0xf1, std::uint8_t(0x40 | rateIndex << 2 | channels >> 2),
                 std::uint8_t((channels & 3) << 6), 0x02, 0x1f, 0xfc, 0x21, 0x10};
  };
  struct Row {
    const char* name;
    Bytes frame;
    const char* refusal;  // "" when within
  };
  const std::vector<Row> rows = {
      {"44.1 kHz stereo", adts(4, 2), ""},
      {"48 kHz mono", adts(3, 1), ""},
      {"96 kHz stereo", adts(0, 2), "96000 Hz"},
      {"44.1 kHz 7.1", adts(4, 7), "channel configuration 7"},
      {"channels from a program config element", adts(4, 0), "channel configuration 0"},
      {"a rate index of no rate", adts(13, 2), "0 Hz"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes s = kwltest::flvHeader(4);
    kwltest::appendTag(s, 8, 0, kwltest::aacSequenceHeader({0x12, 0x10}));
    kwltest::appendTag(s, 8, 23, {0xaf, 1, 0x21, 0x10, 0x04, 0x60});
    kwltest::appendTag(s, 8, 46, row.frame);
    const Guarded g = guard(s);
    if (row.refusal[0] == '\0') {
      EXPECT_EQ(g.refusal, "");
      EXPECT_EQ(g.out, s);
    } else {
      EXPECT_NE(g.refusal.find(row.refusal), std::string::npos) << g.refusal;
      EXPECT_FALSE(contains(g.out, row.frame));
    }
  }
}

TEST(FlvStreamGuard, ScriptTagsBeyondTheBoundsAreDroppedAndTheStreamGoesOn) {
  const Bytes sps = kwltest::makeSps(sized(320, 240, 1, 66));
  const Bytes sequence = kwltest::avcSequenceHeader(kwltest::makeAvcC({sps}));
  auto with = [&](const std::vector<Bytes>& scripts) {
    Bytes s = kwltest::flvHeader();
    for (const Bytes& script : scripts) kwltest::appendTag(s, 18, 0, script);
    kwltest::appendTag(s, 9, 0, sequence);
    return s;
  };
  Bytes deep = {2};
  kwltest::amfString(deep, "onMetaData");
  for (int i = 0; i < 20; ++i) {
    deep.push_back(3);  // an object holding an object …
    kwltest::amfString(deep, "o");
  }
  deep.push_back(5);
  for (int i = 0; i < 20; ++i) deep.insert(deep.end(), {0, 0, 9});
  Bytes runsOff = kwltest::metadataTag(3);
  runsOff.resize(runsOff.size() - 6);  // the last value and the end cut off
  Bytes notNamed = {0, 0x40, 0x59, 0, 0, 0, 0, 0, 0};
  struct Row {
    const char* name;
    std::vector<Bytes> scripts;
    int dropped;
  };
  const std::vector<Row> rows = {
      {"64 entries", {kwltest::metadataTag(64)}, 0},
      {"65 entries", {kwltest::metadataTag(65)}, 1},
      {"1 MB of entries (60,000)", {kwltest::metadataTag(60000)}, 1},
      {"nested deeper than the demuxer reads", {deep}, 1},
      {"AMF that runs off the tag", {runsOff}, 1},
      {"no name first", {notNamed}, 1},
      // The whole stream's metadata is bounded too: four full tags pass, the fifth does not.
      {"five tags of 64 entries",
       std::vector<Bytes>(5, kwltest::metadataTag(64)), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes stream = with(row.scripts);
    const Guarded g = guard(stream, 4096);
    EXPECT_EQ(g.refusal, "");
    EXPECT_EQ(g.dropped, row.dropped);
    // The pictures' configuration still follows.
    EXPECT_TRUE(contains(g.out, sequence));
    std::size_t expected = 13 + sequence.size() + 15;
    for (std::size_t i = 0; i < row.scripts.size() - std::size_t(row.dropped); ++i) expected += row.scripts[i].size() + 15;
    EXPECT_EQ(g.out.size(), expected);
  }
}

TEST(FlvStreamGuard, APictureOfMoreNalUnitsThanAnEncoderWritesIsDropped) {
  // Millions of one-byte NAL units in a packet cost the decoder's splitting hundreds of MB.
  const Bytes sequence = kwltest::avcSequenceHeader(kwltest::makeAvcC({kwltest::makeSps(sized(320, 240, 1, 66))}));
  for (const int units : {1024, 1025, 100000}) {
    SCOPED_TRACE(units);
    Bytes s = kwltest::flvHeader(1);
    kwltest::appendTag(s, 9, 0, sequence);
    const Bytes picture = kwltest::avcPicture(std::vector<Bytes>(std::size_t(units), Bytes{0x06}));
    kwltest::appendTag(s, 9, 40, picture);
    const Guarded g = guard(s, 64 * 1024);
    EXPECT_EQ(g.refusal, "");
    EXPECT_EQ(contains(g.out, Bytes(picture.begin(), picture.begin() + 64)), units <= 1024);
  }
}

TEST(FlvStreamGuard, DamagedFramingIsFoundAgainAtTheNextWholeTag) {
  const Bytes sps = kwltest::makeSps(sized(320, 240, 1, 66));
  const Bytes sequence = kwltest::avcSequenceHeader(kwltest::makeAvcC({sps}));
  const Bytes picture = kwltest::avcPicture({{0x65, 0x88, 0x84, 0x21}});
  Bytes s = kwltest::flvHeader();
  kwltest::appendTag(s, 9, 0, sequence);
  // A tag whose size says more than it holds: its trailer does not agree.
  kwltest::appendTag(s, 9, 40, picture, 7);
  s.insert(s.end(), {0x55, 0x55, 0x55});
  kwltest::appendTag(s, 9, 80, picture);
  const Guarded g = guard(s, 5);
  EXPECT_EQ(g.refusal, "");
  Bytes expected = kwltest::flvHeader();
  kwltest::appendTag(expected, 9, 0, sequence);
  kwltest::appendTag(expected, 9, 80, picture);
  EXPECT_EQ(g.out, expected);
}

}  // namespace
