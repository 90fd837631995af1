// The broadcast's fanout with made-up tags: where a viewer starts, what it gets first,
// how live tags follow, the end of the stream, and the bounds on a slow viewer and on the
// cached group of pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "server/live/FlvFanout.h"
#include "server/live/FlvStreamParser.h"

namespace {

using live::Bytes;
using live::FlvFanout;
using Status = FlvFanout::TakeStatus;
using Chunks = std::vector<FlvFanout::ChunkRef>;

const Bytes kMeta{0x02, 0x00, 0x0A, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a', 0x08, 0, 0, 0, 0};
const Bytes kAvcConfig{0x17, 0x00, 0, 0, 0, 0x01, 0x4D, 0x40, 0x1E};
const Bytes kAacConfig{0xAF, 0x00, 0x12, 0x08};

Bytes videoBody(bool key, std::size_t size = 100) {
  Bytes b(size, 0x55);
  b[0] = key ? 0x17 : 0x27;
  b[1] = 0x01;
  return b;
}
Bytes audioBody(std::size_t size = 20) {
  Bytes b(size, 0x33);
  b[0] = 0xAF;
  b[1] = 0x01;
  return b;
}

void appendHeaders(FlvFanout& f) {
  f.append(18, 0, kMeta);
  f.append(9, 0, kAvcConfig);
  f.append(8, 0, kAacConfig);
}

// A group of pictures at `startMs`: a key frame then `frames - 1` inter frames 40 ms apart,
// an audio frame after each picture.
void appendGop(FlvFanout& f, std::uint32_t startMs, int frames, std::size_t frameSize = 100) {
  for (int i = 0; i < frames; ++i) {
    const std::uint32_t ts = startMs + 40u * static_cast<std::uint32_t>(i);
    f.append(9, ts, videoBody(i == 0, frameSize));
    f.append(8, ts + 1, audioBody());
  }
}

struct Seen {
  std::uint8_t type;
  std::uint32_t ts;
  live::FlvTagKind kind;
};

// What a viewer received, as parsed back from its bytes (behind a file header of its own
// when they continue an earlier read).
struct Received {
  std::uint8_t headerFlags = 0;
  std::vector<Seen> tags;
  std::string error;
};

Received parse(const Chunks& chunks) {
  live::FlvStreamParser parser;
  Received r;
  if (!chunks.empty() && chunks[0]->flv()[0] != 'F') parser.feed(live::flvFileHeader(false, false), [](const auto&) {});
  for (const auto& c : chunks) {
    if (!parser.feed(c->flv(), [&](const live::FlvStreamParser::Tag& t) {
          r.tags.push_back({t.type, t.timestampMs, live::classifyFlvTag(t.type, t.body)});
        })) {
      r.error = parser.error();
    }
  }
  r.headerFlags = parser.headerFlags();
  EXPECT_EQ(parser.pendingBytes(), 0u) << "a viewer gets whole tags";
  return r;
}

TEST(FlvFanout, ViewerJoiningMidStreamStartsWithHeadersThenTheLatestKeyFrame) {
  FlvFanout f;
  appendHeaders(f);
  appendGop(f, 0, 5);
  appendGop(f, 1000, 3);  // the latest group: 1000, 1040, 1080
  const auto viewer = f.addViewer();
  Chunks out;
  ASSERT_EQ(f.take(viewer, out), Status::Data);
  const Received r = parse(out);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.headerFlags, 0x05);
  ASSERT_EQ(r.tags.size(), 3u + 6u);
  using K = live::FlvTagKind;
  // Metadata at 0 (demuxers take script data at another time for a subtitle stream); the
  // configurations at the start point's time, so the timeline does not jump back.
  EXPECT_EQ(r.tags[0].kind, K::Metadata);
  EXPECT_EQ(r.tags[0].ts, 0u);
  EXPECT_EQ(r.tags[1].kind, K::VideoConfig);
  EXPECT_EQ(r.tags[2].kind, K::AudioConfig);
  EXPECT_EQ(r.tags[1].ts, 1000u);
  EXPECT_EQ(r.tags[2].ts, 1000u);
  EXPECT_EQ(r.tags[3].kind, K::VideoKeyFrame);
  EXPECT_EQ(r.tags[3].ts, 1000u);
  EXPECT_EQ(r.tags[4].kind, K::AudioFrame);
  EXPECT_EQ(r.tags.back().ts, 1081u);

  // Then live tags only, in order, to this viewer and to one that joins later.
  const auto late = f.addViewer();
  Chunks lateOut;
  ASSERT_EQ(f.take(late, lateOut), Status::Data);
  f.append(9, 1120, videoBody(false));
  out.clear();
  lateOut.clear();
  ASSERT_EQ(f.take(viewer, out), Status::Data);
  ASSERT_EQ(f.take(late, lateOut), Status::Data);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], lateOut[0]) << "one copy of a tag serves every viewer";
  EXPECT_EQ(f.take(viewer, out), Status::Waiting);
}

TEST(FlvFanout, ViewerWaitsForTheFirstStartPoint) {
  FlvFanout f;
  const auto viewer = f.addViewer();
  Chunks out;
  appendHeaders(f);
  f.append(9, 0, videoBody(false));  // a picture that needs an earlier one
  EXPECT_EQ(f.take(viewer, out), Status::Waiting);
  EXPECT_TRUE(out.empty());
  f.append(9, 40, videoBody(true));
  ASSERT_EQ(f.take(viewer, out), Status::Data);
  const Received r = parse(out);
  ASSERT_EQ(r.tags.size(), 4u);
  EXPECT_EQ(r.tags[3].kind, live::FlvTagKind::VideoKeyFrame);
  EXPECT_EQ(r.tags[3].ts, 40u);
}

TEST(FlvFanout, AudioOnlyStreamStartsAtTheLatestAudioFrameUntilVideoShows) {
  FlvFanout f;
  f.append(8, 0, kAacConfig);
  for (std::uint32_t ts = 0; ts < 230; ts += 23) f.append(8, ts, audioBody());
  auto viewer = f.addViewer();
  Chunks out;
  ASSERT_EQ(f.take(viewer, out), Status::Data);
  Received r = parse(out);
  EXPECT_EQ(r.headerFlags, 0x04);
  ASSERT_EQ(r.tags.size(), 2u);  // configuration, then the newest frame
  EXPECT_EQ(r.tags[1].ts, 207u);

  // Once video shows, a new viewer needs a key frame.
  f.append(9, 240, kAvcConfig);
  f.append(8, 253, audioBody());
  const auto second = f.addViewer();
  out.clear();
  EXPECT_EQ(f.take(second, out), Status::Waiting);
  f.append(9, 280, videoBody(true));
  ASSERT_EQ(f.take(second, out), Status::Data);
  r = parse(out);
  EXPECT_EQ(r.headerFlags, 0x05);
  EXPECT_EQ(r.tags.back().kind, live::FlvTagKind::VideoKeyFrame);
}

TEST(FlvFanout, NewParameterSetsWaitForTheirKeyFrame) {
  FlvFanout f;
  appendHeaders(f);
  appendGop(f, 0, 3);
  Bytes newConfig = kAvcConfig;
  newConfig.back() = 0x28;
  f.append(9, 120, newConfig);
  f.append(9, 160, videoBody(false));
  const auto viewer = f.addViewer();
  Chunks out;
  EXPECT_EQ(f.take(viewer, out), Status::Waiting) << "old pictures do not decode with the new sets";
  f.append(9, 200, videoBody(true));
  ASSERT_EQ(f.take(viewer, out), Status::Data);
  // The preamble carries the new sets.
  const auto preamble = out[0]->flv();
  EXPECT_NE(std::search(preamble.begin(), preamble.end(), newConfig.begin(), newConfig.end()), preamble.end());
  // The same sets sent again (publishers repeat them) keep the cache.
  f.append(9, 240, newConfig);
  const auto another = f.addViewer();
  out.clear();
  EXPECT_EQ(f.take(another, out), Status::Data);
}

TEST(FlvFanout, SlowViewerIsDroppedAndMemoryStaysBounded) {
  live::FlvFanoutLimits limits;
  limits.gopCacheBytes = 8 * 1024;
  limits.viewerLagBytes = 16 * 1024;
  FlvFanout f(limits);
  appendHeaders(f);
  appendGop(f, 0, 2);
  const auto fast = f.addViewer();
  const auto slow = f.addViewer();
  Chunks out;
  ASSERT_EQ(f.take(fast, out), Status::Data);
  ASSERT_EQ(f.take(slow, out), Status::Data);
  // Ten seconds of 1 KB pictures with a key frame every second; `fast` reads after each,
  // `slow` never reads again.
  for (int i = 0; i < 250; ++i) {
    const auto ts = 1000u + 40u * static_cast<std::uint32_t>(i);
    f.append(9, ts, videoBody(i % 25 == 0, 1024));
    f.append(8, ts + 1, audioBody());
    out.clear();
    ASSERT_EQ(f.take(fast, out), Status::Data) << "picture " << i;
  }
  std::vector<FlvFanout::ViewerId> dropped;
  f.takeDropped(dropped);
  EXPECT_EQ(dropped, std::vector<FlvFanout::ViewerId>{slow}) << "its writer learns of it without taking";
  dropped.clear();
  f.takeDropped(dropped);
  EXPECT_TRUE(dropped.empty()) << "once";
  out.clear();
  EXPECT_EQ(f.take(slow, out), Status::Dropped);
  EXPECT_TRUE(out.empty());
  const auto s = f.stats();
  EXPECT_EQ(s.viewersDropped, 1u);
  EXPECT_EQ(s.viewers, 2u) << "a dropped viewer stays registered until its response ends";
  EXPECT_LE(s.peakBufferedBytes, limits.viewerLagBytes + 2 * 1024) << "one tag over the bound at most";
  EXPECT_LE(s.bufferedBytes, limits.gopCacheBytes) << "once dropped, only the cache is held";
  f.removeViewer(slow);
  EXPECT_EQ(f.stats().viewers, 1u);
}

// A viewer that takes nothing is let go once the oldest tag it has not taken came
// `viewerLagTime` ago, far within the byte bound of a small stream; one that keeps up,
// taking after each picture or in bursts every 2 s, stays however long it watches.
TEST(FlvFanout, ViewerThatDoesNotKeepUpIsDroppedWithinTheLagTime) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  live::FlvFanoutLimits limits;
  limits.viewerLagTime = std::chrono::seconds(10);
  limits.clock = [&] { return now; };
  FlvFanout f(limits);
  appendHeaders(f);
  appendGop(f, 0, 2);
  const auto keeping = f.addViewer();
  const auto silent = f.addViewer();
  const auto bursty = f.addViewer();
  Chunks out;
  for (const auto v : {keeping, silent, bursty}) ASSERT_EQ(f.take(v, out), Status::Data);
  std::vector<FlvFanout::ViewerId> dropped;
  // 25 small pictures a second for 30 s: `keeping` takes after each, `bursty` every 2 s,
  // `silent` never.
  int droppedSilentAt = -1, droppedBurstyAt = -1;
  for (int i = 1; i <= 750; ++i) {
    now += std::chrono::milliseconds(40);
    f.append(9, 40u * static_cast<std::uint32_t>(i), videoBody(i % 50 == 0, 200));
    out.clear();
    ASSERT_EQ(f.take(keeping, out), Status::Data) << "picture " << i;
    if (i % 50 == 0) {
      out.clear();
      f.take(bursty, out);
    }
    f.takeDropped(dropped);
    for (const auto id : dropped) {
      if (id == silent) droppedSilentAt = i;
      if (id == bursty) droppedBurstyAt = i;
    }
    dropped.clear();
  }
  EXPECT_GE(droppedSilentAt, 250) << "not before 10 s";
  EXPECT_LE(droppedSilentAt, 252) << "within 10 s of its last take";
  EXPECT_EQ(f.stats().bufferedBytes < limits.viewerLagBytes, true) << "the byte bound was not what let it go";
  EXPECT_EQ(droppedBurstyAt, -1) << "a viewer that takes every 2 s keeps up";
  out.clear();
  EXPECT_EQ(f.take(keeping, out), Status::Waiting);
}

TEST(FlvFanout, GroupLongerThanTheCacheIsNotCached) {
  live::FlvFanoutLimits limits;
  limits.gopCacheBytes = 4 * 1024;
  FlvFanout f(limits);
  appendHeaders(f);
  appendGop(f, 0, 10, 1024);  // 10 KB of pictures after the key frame
  EXPECT_EQ(f.stats().cachedGopBytes, 0u);
  EXPECT_LT(f.stats().bufferedBytes, 4u * 1024);
  const auto viewer = f.addViewer();
  Chunks out;
  EXPECT_EQ(f.take(viewer, out), Status::Waiting);
  appendGop(f, 400, 1, 1024);
  ASSERT_EQ(f.take(viewer, out), Status::Data);
  EXPECT_EQ(parse(out).tags[3].ts, 400u);
}

TEST(FlvFanout, EndOfStreamComesAfterEveryViewersBacklog) {
  FlvFanout f;
  const auto waiting = f.addViewer();  // never saw a key frame
  appendHeaders(f);
  f.append(9, 0, videoBody(false));
  appendGop(f, 40, 2);
  const auto viewer = f.addViewer();
  Chunks out;
  ASSERT_EQ(f.take(viewer, out), Status::Data);
  appendGop(f, 1000, 2);
  f.finish();
  f.append(9, 2000, videoBody(true));  // nothing is taken after the end
  out.clear();
  ASSERT_EQ(f.take(viewer, out), Status::Data);
  EXPECT_EQ(parse(out).tags.size(), 4u);
  EXPECT_EQ(f.take(viewer, out), Status::Ended);
  Chunks none;
  EXPECT_EQ(f.take(waiting, none), Status::Data) << "the cached group still plays";
  EXPECT_EQ(f.take(waiting, none), Status::Ended);
  EXPECT_TRUE(f.stats().ended);
}

TEST(FlvFanout, TagsItCannotPassOnAreCountedAndLeftOut) {
  FlvFanout f;
  appendHeaders(f);
  f.append(9, 0, Bytes{});
  f.append(8, 0, Bytes{0xAF});
  f.append(0, 0, Bytes{1, 2, 3});
  f.append(15, 0, Bytes{1});
  // nginx's |RtmpSampleAccess
  f.append(18, 0, Bytes{0x02, 0x00, 0x11, '|', 'R', 't', 'm', 'p', 'S', 'a', 'm', 'p', 'l', 'e', 'A', 'c', 'c', 'e',
                        's', 's', 0x01, 0x00, 0x01, 0x00});
  appendGop(f, 0, 1);
  EXPECT_EQ(f.stats().tagsIgnored, 5u);
  const auto viewer = f.addViewer();
  Chunks out;
  ASSERT_EQ(f.take(viewer, out), Status::Data);
  const auto r = parse(out);
  EXPECT_TRUE(r.error.empty());
  ASSERT_EQ(r.tags.size(), 5u);
  // Metadata sent again later is passed on, stamped 0.
  f.append(18, 500, kMeta);
  out.clear();
  ASSERT_EQ(f.take(viewer, out), Status::Data);
  ASSERT_EQ(parse(out).tags.size(), 1u);
  EXPECT_EQ(parse(out).tags[0].kind, live::FlvTagKind::Metadata);
  EXPECT_EQ(parse(out).tags[0].ts, 0u);
}

}  // namespace

// A publisher's flood of the smallest pictures the bounds let through (a 20-byte tag each)
// after one key frame: each tag costs the relay and every viewer far more than its bytes,
// so the cache and the lag bounds count each as at least kMinTagCost, and no take hands a
// viewer more than kMaxTakeChunks chunks (a new viewer's queue and the writer's turn stay
// small however many tags the group holds). A viewer that keeps taking still gets them all.
TEST(FlvFanout, FloodOfTinyTagsIsBoundedByCountNotOnlyBytes) {
  FlvFanout f;
  appendHeaders(f);
  f.append(9, 0, videoBody(true));
  const auto watching = f.addViewer();
  Chunks out;
  ASSERT_EQ(f.take(watching, out), Status::Data);
  const std::size_t first = out.size();
  constexpr int kTiny = 50'000;  // 1 MB of FLV, 6.4 MB at the least cost a tag is counted
  for (int i = 1; i <= kTiny; ++i) f.append(9, static_cast<std::uint32_t>(i), videoBody(false, 5));

  const auto late = f.addViewer();
  Chunks lateOut;
  const auto lateStatus = f.take(late, lateOut);
  EXPECT_LE(lateOut.size(), FlvFanout::kMaxTakeChunks + 1) << "a new viewer is handed a bounded batch";
  EXPECT_LE(f.stats().cachedGopBytes, f.limits().gopCacheBytes);
  EXPECT_EQ(lateStatus, Status::Waiting) << "a group of more tags than the cache counts is not cached";

  std::size_t taken = first, takes = 0, largest = 0;
  for (;;) {
    out.clear();
    const auto s = f.take(watching, out);
    if (s != Status::Data) {
      EXPECT_EQ(s, Status::Waiting);
      break;
    }
    ++takes;
    largest = std::max(largest, out.size());
    taken += out.size();
  }
  EXPECT_LE(largest, FlvFanout::kMaxTakeChunks);
  EXPECT_EQ(taken, first + kTiny) << "every tag reaches a viewer that keeps taking, in turn";
  EXPECT_GT(takes, 1u);
  f.append(9, kTiny + 1, videoBody(true));
  out.clear();
  ASSERT_EQ(f.take(late, out), Status::Data) << "the next key frame starts the late viewer";
}
