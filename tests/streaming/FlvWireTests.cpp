// The publisher's wire format against byte tables, the media clock and the packet wrapper.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
}

#include <cstring>
#include <vector>

#include "streaming/KWLCurrentTime.h"
#include "streaming/RT_AVPachet.h"
#include "streaming/publisher/FlvTags.h"
#include "streaming/publisher/KWLRTMPStreamerInterface.h"
#include "streaming/publisher/Publisher.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The result is seconds * 1000 + micros / 1000, cut to 32 bits, with part milliseconds dropped.
// 4294967 s and 295999 us give 4294967295, the largest value; one microsecond more completes the
// next millisecond and wraps to 0.
TEST(MediaClock, MillisecondsWrapAt32Bits) {
  struct Row {
    std::int64_t seconds, micros;
    std::uint32_t expected;
  } rows[] = {
      {1000, 999999, 1000999u},
      {4294968, 0, 704u},  // 4,294,968,000 wraps past 2^32
      {0, 0, 0u},
      {4294967, 295999, 4294967295u},
      {4294967, 296000, 0u},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(KWLCurrentTime::milisecondsFrom(r.seconds, r.micros), r.expected) << r.seconds << "s " << r.micros;
  }
}

// Only advance counts as time passing. A reading taken from the calendar would be off by 23 hours
// at the end.
TEST(MediaClock, CountsElapsedTimeWhateverTheCalendarClockDoes) {
  kwltest::ManualClockScope clock;
  const std::uint32_t start = KWLCurrentTime::currentMiliseonds();
  // A time sync sets the calendar an hour back, then a day on, while 40 ms pass.
  clock.clock().setWallTime(clock.clock().wallNow() - std::chrono::hours(1));
  clock.advance(std::chrono::milliseconds(20));
  clock.clock().setWallTime(clock.clock().wallNow() + std::chrono::hours(24));
  clock.advance(std::chrono::milliseconds(20));
  // The difference is taken modulo 2^32, so it stays right even if the counter wrapped between the
  // two readings.
  EXPECT_EQ(static_cast<std::uint32_t>(KWLCurrentTime::currentMiliseonds() - start), 40u);
}

// The time is reading - start, raised to 0 if negative and to last + 1 if it would not rise.
// Across the wrap, 5 - 4294967291 is 10 modulo 2^32, which is above the last value of 9 and is
// kept.
TEST(MediaClock, StreamTimeStartsAtZeroAndRises) {
  struct Row {
    const char* what;
    std::uint32_t reading, start;
    // Signed and wider than the timestamps, so that -1 can stand below 0 and let the first packet
    // have time 0.
    std::int64_t last;
    std::uint32_t expected;
  } rows[] = {
      {"first packet at the start", 5000, 5000, -1, 0},
      {"later packet", 5040, 5000, 0, 40},
      {"read before the start: 0, not 2^32 - 3", 4997, 5000, -1, 0},
      {"same millisecond as the last", 5040, 5000, 40, 41},
      {"behind the last", 5030, 5000, 40, 41},
      {"across the 32-bit wrap", 5, 4294967291u, 9, 10},
  };
  for (const auto& r : rows) {
    // The function writes the new time back through this argument, so it works on a copy of the
    // row's value.
    std::int64_t last = r.last;
    EXPECT_EQ(KWLRTMPStreamerInterface::streamTimestamp(r.reading, r.start, last), r.expected) << r.what;
    EXPECT_EQ(last, r.expected) << r.what;
  }
}

// The wrapper has an AVPacket record of its own, but its data pointer is that of the original. The
// inner block ends the wrapper's life before the payload is read again, and the payload is freed
// through the original.
TEST(RtAvPachet, CopiesTheRecordAndLeavesThePayloadToItsOwner) {
  AVPacket* original = av_packet_alloc();
  ASSERT_EQ(av_new_packet(original, 16), 0);
  std::memset(original->data, 0x5A, 16);
  original->pts = 1234;
  {
    RT_AVPachet wrapper(original, false);
    EXPECT_FALSE(wrapper.isVideo());
    ASSERT_NE(wrapper.packet(), original);
    EXPECT_EQ(wrapper.packet()->pts, 1234);
    EXPECT_EQ(wrapper.data(), original->data);
    EXPECT_EQ(wrapper.size(), 16);
  }
  // The payload outlives the wrapper (ASan would report a use after free here).
  EXPECT_EQ(original->data[15], 0x5A);
  av_packet_free(&original);
}

// The tag is a run of AMF0 values: two strings, then an object of named values. A string is marker
// 0x02, a two-byte big-endian length and the text, so 0x000D announces the 13 letters of
// @setDataFrame. 0x03 opens the object, and an empty key followed by 0x09 closes it.
TEST(FlvTags, MetadataIs367BytesWithTheConfiguredNumbers) {
  Bytes out(1024);
  const std::size_t n = flv::buildMetadata(out.data(), out.size(), 640, 368, 15, 500000);
  ASSERT_EQ(n, 367u);
  out.resize(n);
  const Bytes head = {0x02, 0x00, 0x0D, '@', 's', 'e', 't', 'D', 'a', 't', 'a', 'F', 'r', 'a', 'm', 'e',
                      0x02, 0x00, 0x0A, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a', 0x03};
  EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ(Bytes(out.end() - 3, out.end()), (Bytes{0x00, 0x00, 0x09}));
  // Returns the count bytes that follow a key, type marker included. Keys inside an object carry a
  // length but no marker, and searching with that length in front keeps a short key from matching
  // inside a longer one.
  auto valueAfter = [&](const std::string& key, std::size_t count) {
    const Bytes k = [&] {
      Bytes b = {0x00, static_cast<std::uint8_t>(key.size())};
      b.insert(b.end(), key.begin(), key.end());
      return b;
    }();
    auto it = std::search(out.begin(), out.end(), k.begin(), k.end());
    EXPECT_NE(it, out.end()) << key;
    if (it == out.end()) return Bytes{};
    return Bytes(it + static_cast<long>(k.size()), it + static_cast<long>(k.size() + count));
  };
  // A number is marker 0x00 and a big-endian double. 640 is 1.25 * 2^9, so the exponent field is
  // 1023 + 9 = 0x408 and the fraction starts with 4, giving 40 84.
  EXPECT_EQ(valueAfter("width", 9), (Bytes{0x00, 0x40, 0x84, 0, 0, 0, 0, 0, 0}));            // 640.0
  EXPECT_EQ(valueAfter("height", 9), (Bytes{0x00, 0x40, 0x77, 0, 0, 0, 0, 0, 0}));           // 368.0
  EXPECT_EQ(valueAfter("framerate", 9), (Bytes{0x00, 0x40, 0x2E, 0, 0, 0, 0, 0, 0}));        // 15.0
  EXPECT_EQ(valueAfter("videodatarate", 9), (Bytes{0x00, 0x41, 0x1E, 0x84, 0x80, 0, 0, 0, 0}));  // 500000.0
  EXPECT_EQ(valueAfter("avclevel", 9), (Bytes{0x00, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));         // -1.0
  EXPECT_EQ(valueAfter("author", 6), (Bytes{0x02, 0x00, 0x03, 'k', 'w', 'l'}));
  EXPECT_EQ(valueAfter("videocodecid", 7), (Bytes{0x02, 0x00, 0x04, 'a', 'v', 'c', '1'}));
  EXPECT_EQ(valueAfter("stereo", 2), (Bytes{0x01, 0x00}));
  // Too small a buffer is refused, never overrun.
  EXPECT_EQ(flv::buildMetadata(out.data(), 366, 640, 368, 15, 500000), 0u);
}

// Five bytes of FLV head come first, then the decoder record. Its profile, compatibility and level
// bytes (4D 40 1F) are copied from bytes 1 to 3 of the SPS, and each parameter set follows its
// two-byte length. The parts around the two sets add up to 16 bytes.
TEST(FlvTags, SequenceHeadersDescribeTheRealStream) {
  const Bytes sps = {0x67, 0x4D, 0x40, 0x1F, 0xAA, 0xBB};
  const Bytes pps = {0x68, 0xEE, 0x3C, 0x80};
  Bytes out(64);
  const std::size_t n = flv::buildAvcSequenceHeader(out.data(), out.size(), sps.data(), sps.size(), pps.data(), pps.size());
  out.resize(n);
  EXPECT_EQ(out, (Bytes{0x17, 0x00, 0x00, 0x00, 0x00, 0x01, 0x4D, 0x40, 0x1F, 0xFF, 0xE1, 0x00, 0x06, 0x67, 0x4D,
                        0x40, 0x1F, 0xAA, 0xBB, 0x01, 0x00, 0x04, 0x68, 0xEE, 0x3C, 0x80}));
  EXPECT_EQ(n, sps.size() + pps.size() + 16);
  // The header takes 6 + 4 + 16 = 26 bytes, so 25 is the largest size that must be refused.
  Bytes small(25);
  EXPECT_EQ(flv::buildAvcSequenceHeader(small.data(), small.size(), sps.data(), sps.size(), pps.data(), pps.size()), 0u);
  EXPECT_EQ(flv::buildAvcSequenceHeader(out.data(), 64, sps.data(), 3, pps.data(), pps.size()), 0u);

  // The last two bytes pack 5 bits of object type, 4 of rate index and 4 of channel count. 44100
  // Hz mono is 00010 0100 0001 000, or 12 08. The first byte stays 0xAF whatever the rate and
  // channels, and a rate without an index gives no header.
  struct Row {
    int rate, channels;
    Bytes expected;
  } rows[] = {
      {44100, 1, {0xAF, 0x00, 0x12, 0x08}},  // AAC-LC, index 4, mono
      {44100, 2, {0xAF, 0x00, 0x12, 0x10}},
      {48000, 1, {0xAF, 0x00, 0x11, 0x88}},
      {22050, 1, {0xAF, 0x00, 0x13, 0x88}},
      {12345, 1, {}},
  };
  for (const auto& r : rows) {
    Bytes b(4);
    // The returned length becomes the vector's size, so a refusal, 0, compares equal to the empty
    // row.
    b.resize(flv::buildAacSequenceHeader(b.data(), b.size(), r.rate, r.channels));
    EXPECT_EQ(b, r.expected) << r.rate << "/" << r.channels;
  }
}

// The high half of the first video byte tells a key frame (1) from an inter frame (2); the low 7
// is AVC. The last three bytes are the composition time, 0x42 = 66 ms.
TEST(FlvTags, TagHeadsAndWritersStayInTheirBuffers) {
  std::uint8_t head[5];
  flv::writeVideoTagHead(head, true);
  EXPECT_EQ(Bytes(head, head + 5), (Bytes{0x17, 0x01, 0x00, 0x00, 0x42}));
  flv::writeVideoTagHead(head, false);
  EXPECT_EQ(Bytes(head, head + 5), (Bytes{0x27, 0x01, 0x00, 0x00, 0x42}));
  flv::writeAudioTagHead(head);
  EXPECT_EQ(Bytes(head, head + 2), (Bytes{0xAF, 0x01}));

  std::uint8_t buf[9] = {};
  // The second argument is the end of the buffer. A write that does not fit returns null, and one
  // that fits returns the position after its last byte, even when that is the end itself.
  EXPECT_EQ(flv_write_u32_be(buf, buf + 3, 1), nullptr);
  EXPECT_EQ(flv_write_u32_be(buf, buf + 4, 0x01020304), buf + 4);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(flv_write_amf_number(buf, buf + 8, 1.0), nullptr);
  EXPECT_EQ(flv_write_amf_number(buf, buf + 9, 1.0), buf + 9);
  EXPECT_EQ(Bytes(buf, buf + 9), (Bytes{0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(flv_write_amf_string(buf, buf + 4, "abc"), nullptr);
  // A null position is passed on as null, so a chain of writes needs only one check at its end.
  EXPECT_EQ(flv_write_amf_bool(nullptr, buf + 9, true), nullptr);
}

// The functions share one publisher for the whole process. The first close makes sure that none is
// left from elsewhere, and the last shows that closing brings the refusals back.
TEST(PublisherFunctions, DoNothingWithoutAPublisher) {
  publisher_close();
  // A start code followed by the first bytes of an IDR slice: a plausible frame, so the 0 comes
  // from the absent publisher.
  const std::uint8_t frame[] = {0, 0, 0, 1, 0x65, 0x88};
  EXPECT_EQ(publisher_set_video_params(640, 368, 15, 500000), 0);
  EXPECT_EQ(publisher_connect("rtmp://127.0.0.1:1/live/x"), 0);
  EXPECT_EQ(publisher_write_frame(frame, sizeof frame, 1, 1, 0, 640, 368, 500000, 15), 0);
  publisher_set_sps_pps(frame, sizeof frame);
  ASSERT_EQ(publisher_create(), 1);
  EXPECT_EQ(publisher_set_video_params(640, 368, 15, 500000), 1);
  EXPECT_EQ(publisher_connect(nullptr), 0);
  EXPECT_EQ(publisher_connect(""), 0);
  EXPECT_EQ(publisher_connect(std::string(600, 'a').c_str()), 0);  // longer than the 512-byte buffer
  publisher_close();
  EXPECT_EQ(publisher_set_video_params(640, 368, 15, 500000), 0);
}

}  // namespace
