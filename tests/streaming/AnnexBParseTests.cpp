// Parameter sets and payload taken from Annex-B input by the publisher.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/media/AnnexB.h"
#include "streaming/publisher/FlvRtmpPublisher.h"
#include "streaming/publisher/KWLRTMPStreamerInterface.h"
#include "streaming/publisher/Publisher.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins the parts in order with nothing between them, so a row spells out its own start codes.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
const Bytes kSc4 = {0, 0, 0, 1};
const Bytes kSc3 = {0, 0, 1};
// The low five bits of a unit's first byte are its type: 0x67 gives 7 (SPS), 0x68 gives 8 (PPS),
// 0x65 gives 5 (IDR), and both 0x41 and 0x01 give 1, a slice of a non-key picture.
const Bytes kSps = {0x67, 0x4D, 0x40, 0x1F, 0x95};
const Bytes kPps = {0x68, 0xEE, 0x3C, 0x80};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x21};
const Bytes kSlice = {0x41, 0x9A, 0x02};
const Bytes kSlice2 = {0x01, 0x9E, 0x10, 0x07};
// Builds the expected staged form, in which a four-byte big-endian length replaces the start code.
// kIdr, four bytes long, becomes 00 00 00 04 65 88 84 21.
Bytes lengthPrefixed(std::initializer_list<Bytes> units) {
  Bytes out;
  for (const auto& u : units) {
    const auto n = static_cast<std::uint32_t>(u.size());
    out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                           static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

struct Row {
  const char* name;
  bool cachesFull;  // the caches hold other sets before the input
  bool asParameterSets;  // through setSpsPps rather than as a frame
  Bytes input;
  Bytes sps, pps, staged;
  // Compared just for rows that stage something, since the flag describes a staged frame.
  int key;
};

TEST(ParseAnnexB, CachesParameterSetsAndStagesTheAccessUnit) {
  const Bytes oldSps = {0x67, 0x42, 0xC0, 0x15};
  const Bytes oldPps = {0x68, 0xCE};
  // Two rules run through the rows: sets already in the caches win over new ones, and parameter
  // sets never appear in the staged payload, even when they arrive with a key frame. In the last
  // row the SPS of 1,101 bytes is refused while the PPS after it is still cached.
  const Row rows[] = {
      {"sps and pps fill empty caches", false, true, cat({kSc4, kSps, kSc4, kPps}), kSps, kPps, {}, 0},
      {"sps and pps leave full caches alone", true, true, cat({kSc4, kSps, kSc4, kPps}), oldSps, oldPps, {}, 0},
      {"3-byte start code stripped", false, false, cat({kSc3, kIdr}), {}, {}, lengthPrefixed({kIdr}), 1},
      {"4-byte start code stripped", false, false, cat({kSc4, kSlice}), {}, {}, lengthPrefixed({kSlice}), 0},
      {"no start code taken whole", false, false, kIdr, {}, {}, lengthPrefixed({kIdr}), 1},
      {"SEI not sent", false, false, cat({kSc4, {0x06, 0x05, 0x01}}), {}, {}, {}, 0},
      {"delimiter not sent", false, false, cat({kSc4, {0x09, 0xF0}}), {}, {}, {}, 0},
      {"key frame with its sets", false, false, cat({kSc4, kSps, kSc4, kPps, kSc4, kIdr}), kSps, kPps,
       lengthPrefixed({kIdr}), 1},
      {"key frame with sets, caches full", true, false, cat({kSc4, kSps, kSc3, kPps, kSc4, kIdr}), oldSps, oldPps,
       lengthPrefixed({kIdr}), 1},
      {"every unit of an access unit gets its length", false, false, cat({kSc4, kSlice, kSc3, kSlice2, kSc4, kSlice}),
       {}, {}, lengthPrefixed({kSlice, kSlice2, kSlice}), 0},
      {"trailing zero bytes are not part of a unit", false, false, cat({kSc4, kSlice, {0x00}, kSc4, kSlice2}), {}, {},
       lengthPrefixed({kSlice, kSlice2}), 0},
      {"over-long sps refused", false, true, cat({kSc4, {0x67}, Bytes(1100, 0x11), kSc4, kPps}), {}, kPps, {}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    FlvRtmpPublisher p;
    // The joined buffer is a temporary that lives until the end of this statement, so the pointer
    // holds for the call. The size is added up separately: 4 + 4 + 4 + 2 = 14.
    if (r.cachesFull) p.setSpsPps(cat({kSc4, oldSps, kSc4, oldPps}).data(), static_cast<std::int32_t>(4 + oldSps.size() + 4 + oldPps.size()));
    if (r.asParameterSets) {
      p.setSpsPps(r.input.data(), static_cast<std::int32_t>(r.input.size()));
    } else {
      p.parseAnnexB(r.input.data(), static_cast<std::int32_t>(r.input.size()));
    }
    EXPECT_EQ(Bytes(p.cachedSps().begin(), p.cachedSps().end()), r.sps);
    EXPECT_EQ(Bytes(p.cachedPps().begin(), p.cachedPps().end()), r.pps);
    EXPECT_EQ(Bytes(p.stagedPayload().begin(), p.stagedPayload().end()), r.staged);
    if (!r.staged.empty()) {
      EXPECT_EQ(p.isKeyFrame(), r.key);
    }
  }
}

TEST(ParseAnnexB, NothingStaleGoesOutAndOversizeFramesAreRefused) {
  // The same publisher takes all three inputs, because the test is about what one call leaves
  // behind for the next.
  FlvRtmpPublisher p;
  const Bytes frame = cat({kSc4, kIdr});
  p.parseAnnexB(frame.data(), static_cast<std::int32_t>(frame.size()));
  ASSERT_FALSE(p.stagedPayload().empty());
  const Bytes sei = cat({kSc4, {0x06, 0x05}});
  p.parseAnnexB(sei.data(), static_cast<std::int32_t>(sei.size()));
  EXPECT_TRUE(p.stagedPayload().empty());  // the earlier frame is not sent again under the SEI's time

  Bytes huge = cat({kSc4, {0x65}});
  // The input is exactly kBodySize bytes. Swapping its four-byte start code for a four-byte length
  // would make a payload of that same size. The filler 0x77 forms no further start code, so this
  // stays one unit.
  huge.resize(FlvRtmpPublisher::kBodySize, 0x77);
  p.parseAnnexB(huge.data(), static_cast<std::int32_t>(huge.size()));
  EXPECT_TRUE(p.stagedPayload().empty());
}

TEST(AnnexBWalk, SplitsUnitsAtEveryStartCode) {
  struct Row {
    Bytes input;
    std::vector<Bytes> units;
  } rows[] = {
      {cat({kSc4, kSlice, kSc3, kSlice2}), {kSlice, kSlice2}},
      {kSlice, {kSlice}},
      {cat({kSlice, kSc3, kSlice2}), {kSlice, kSlice2}},
      {{0, 0, 1}, {}},
      {{}, {}},
  };
  for (const auto& r : rows) {
    std::vector<Bytes> got;
    media::forEachAnnexBUnit(r.input.data(), r.input.size(), [&](const std::uint8_t* d, std::size_t n) {
      // The callback gets a pointer and a length, so the bytes are copied out to be compared after
      // the walk.
      got.emplace_back(d, d + n);
      return true;
    });
    EXPECT_EQ(got, r.units);
  }
}

TEST(StreamerInterface, RaisesNalRefIdcInTheCallersBuffersAndRefusesBadSets) {
  // The publisher is reached through free functions that take no handle, so one left by an earlier
  // test would show up here.
  publisher_close();
  // Nothing listens on port 1: the first connection fails and that is reported.
  KWLRTMPStreamerInterface face("rtmp://127.0.0.1:1/live/test", 44100, 640, 368, 500000, 15, 10, {});
  EXPECT_FALSE(face.connected());
  Bytes sps = {0x27, 0x4D, 0x40, 0x1F};
  Bytes pps = {0x28, 0xEE};
  EXPECT_FALSE(face.updateSPSAndPPS(sps.data(), 4, nullptr, 2, 0));
  // A refused call leaves the caller's bytes alone: the SPS was good, but the missing PPS stops
  // the change to both.
  EXPECT_EQ(sps[0], 0x27);
  ASSERT_TRUE(face.updateSPSAndPPS(sps.data(), 4, pps.data(), 2, 0));
  // nal_ref_idc is the two bits under the top one. 0x27 holds 1 there; setting both bits gives
  // 0x67, and the type in the low five bits stays 7. The PPS goes from 0x28 to 0x68 in the same
  // way.
  EXPECT_EQ(sps[0], 0x67);
  EXPECT_EQ(pps[0], 0x68);
  // A publisher exists although the connection failed, and it has cached the sets with their
  // raised first bytes.
  publisher_inspect([&](FlvRtmpPublisher* p) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p->cachedSps().begin(), p->cachedSps().end()), sps);
    EXPECT_EQ(Bytes(p->cachedPps().begin(), p->cachedPps().end()), pps);
  });
  Bytes big(1020, 0x67);
  // Each set takes a four-byte start code: 4 + 1020 + 4 + 2 = 1030.
  EXPECT_FALSE(face.updateSPSAndPPS(big.data(), 1020, pps.data(), 2, 0));  // 1,030 bytes do not fit

  const Bytes frame = cat({kSc4, kIdr});
  EXPECT_FALSE(face.writeVideoData(nullptr, 4, 640, 368, true, 0));
  // The network is down: the write is reported as not done.
  EXPECT_FALSE(face.writeVideoData(frame.data(), static_cast<std::int32_t>(frame.size()), 640, 368, true, 0));
  EXPECT_FALSE(face.writeVideoPacket(nullptr, nullptr, nullptr)) << "no packet, nothing sent";
  face.closeStreamer();
  // Closing the streamer also removes the shared publisher, so the callback still runs but
  // receives null.
  publisher_inspect([](FlvRtmpPublisher* p) { EXPECT_EQ(p, nullptr); });
}

}  // namespace
