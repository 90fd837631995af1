// The alternative streamers' own parts without a server: whole FLV tags and the
// ECMA-array metadata against byte tables, the moving frame rate, the audio demuxer on
// files made with ffmpeg, and set-up failures.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <string>
#include <vector>

#include "platform/foundation/FileSystem.h"
#include "streaming/publisher/AudioDemuxer.h"
#include "streaming/publisher/FlvFileTags.h"
#include "streaming/publisher/FrameRateCalculator.h"
#include "streaming/publisher/LibRtmpStreamer.h"
#include "streaming/publisher/RtmpStreamer.h"
#include "streaming/publisher/StreamerException.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FlvFileTags, TagHeadsAndTrailersAgainstBytes) {
  // A row holds the fields of one tag and the eleven bytes they must become: the type, the body
  // size in three bytes, the low 24 bits of the time, its top byte, and three zero bytes of stream
  // id.
  struct Row {
    const char* what;
    std::uint8_t type;
    std::size_t bodySize;
    std::uint32_t time;
    Bytes head;
  } rows[] = {
      {"time in FLV order: low 24 bits, then the top byte", 0x08, 7, 0x01020304,
       {0x08, 0x00, 0x00, 0x07, 0x02, 0x03, 0x04, 0x01, 0x00, 0x00, 0x00}},
      {"metadata at time 0", 0x12, 0x0102AB, 0, {0x12, 0x01, 0x02, 0xAB, 0, 0, 0, 0, 0, 0, 0}},
      {"largest body", 0x09, 0xFFFFFF, 0xFFFFFFFF, {0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
  };
  for (const auto& r : rows) {
    Bytes out(flv::kTagHeadSize);
    // The writer returns the position after its last byte, so a complete head ends exactly at the
    // end of this buffer.
    EXPECT_EQ(flv::writeTagHead(out.data(), out.data() + out.size(), r.type, r.bodySize, r.time),
              out.data() + out.size())
        << r.what;
    EXPECT_EQ(out, r.head) << r.what;
  }
  Bytes out(flv::kTagHeadSize);
  // 0x1000000 is one more than 0xFFFFFF, the largest size three bytes can hold. The writer answers
  // null here; keeping just the low 24 bits would announce an empty body.
  EXPECT_EQ(flv::writeTagHead(out.data(), out.data() + out.size(), 9, 0x1000000, 0), nullptr) << "24 bits overflow";
  EXPECT_EQ(flv::writeTagHead(out.data(), out.data() + 10, 9, 1, 0), nullptr) << "one byte short";

  Bytes trailer(4);
  flv::writeTagTrailer(trailer.data(), trailer.data() + 4, 4);
  // The trailer counts the head as well as the body: 11 + 4 = 15, big-endian in four bytes.
  EXPECT_EQ(trailer, (Bytes{0, 0, 0, 15}));
  Bytes header(flv::kFileHeaderSize);
  flv::writeFileHeader(header.data(), header.data() + header.size(), 0x01);
  // The signature FLV, version 1, the flags byte passed in, the header length 9, then four zero
  // bytes for the size of the tag before the first one: 13 bytes in all.
  EXPECT_EQ(header, (Bytes{0x46, 0x4C, 0x56, 0x01, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00}));
}

TEST(FlvFileTags, EcmaMetadataHoldsTwelveEntriesInOrder) {
  Bytes out(1024);
  const std::size_t n = flv::buildEcmaMetadata(out.data(), out.size(), 640, 368, 512000);
  ASSERT_GT(n, 0u);
  out.resize(n);
  const std::string text(out.begin(), out.end());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 13),
            (Bytes{0x02, 0x00, 0x0A, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a'}));
  // Marker 0x08 opens an ECMA array and a big-endian entry count follows. The count of 12 has to
  // agree with the number of keys looked up below.
  EXPECT_EQ(Bytes(out.begin() + 13, out.begin() + 18), (Bytes{0x08, 0x00, 0x00, 0x00, 0x0C}));
  // An empty key (two zero length bytes) and the end marker 0x09 close the array.
  EXPECT_EQ(Bytes(out.end() - 3, out.end()), (Bytes{0x00, 0x00, 0x09}));
  std::size_t last = 0;
  for (const char* key : {"duration", "width", "height", "videodatarate", "videocodecid", "audiodatarate",
                          "audiosamplerate", "audiosamplesize", "stereo", "audiocodecid", "encoder", "filesize"}) {
    // Searching on from the previous hit makes a key that stands too early count as missing, so
    // the order is checked along with the presence.
    const std::size_t at = text.find(key, last);
    ASSERT_NE(at, std::string::npos) << key << " missing or out of order";
    last = at;
  }
  // width 640 as an AMF number: 00 40 84 00 00 00 00 00 00; videodatarate 512000 / 1024 = 500.
  const std::size_t width = text.find("width") + 5;
  // After the number marker 0x00 comes a big-endian double. 640 is 1.25 x 2^9, so the exponent
  // field is 1023 + 9 = 0x408 and the fraction starts with 4.
  EXPECT_EQ(Bytes(out.begin() + width, out.begin() + width + 9), (Bytes{0x00, 0x40, 0x84, 0, 0, 0, 0, 0, 0}));
  const std::size_t rate = text.find("videodatarate") + 13;
  EXPECT_EQ(Bytes(out.begin() + rate, out.begin() + rate + 4), (Bytes{0x00, 0x40, 0x7F, 0x40}));
  EXPECT_NE(text.find("Lavf56.40.101"), std::string::npos);
  EXPECT_EQ(flv::buildEcmaMetadata(out.data(), n - 1, 640, 368, 512000), 0u) << "one byte short";
}

TEST(FrameRateCalculatorTest, FollowsTheFramesOfTheLastSecond) {
  struct Row {
    const char* what;
    int frames;
    double stepMs;
    double low, high;
  } rows[] = {
      {"30 fps for a second settles near 30", 30, 1000.0 / 30, 28.5, 30.5},
      {"30 fps for three seconds stays near 30", 90, 1000.0 / 30, 29.5, 31.5},
      {"10 fps", 50, 100, 9.5, 11.5},
  };
  for (const auto& r : rows) {
    FrameRateCalculator c;
    // The cast drops the fraction of a millisecond, so 30 fps arrives as 0, 33, 66, 100 and so on.
    // The uneven steps are one reason why the rows give a range and not an exact rate.
    for (int i = 0; i < r.frames; ++i) c.calculateFramerateAtTimestamp(static_cast<std::int64_t>(i * r.stepMs));
    EXPECT_GE(c.frameRate(), r.low) << r.what;
    EXPECT_LE(c.frameRate(), r.high) << r.what;
    c.reset();
    EXPECT_EQ(c.frameRate(), 0) << r.what;
    c.calculateFramerateAtTimestamp(5000);
    // A lone frame after the reset reads 0.5 whatever the row's rate was; a time left over from
    // the loop above could change that value.
    EXPECT_EQ(c.frameRate(), 0.5) << r.what << ": reset forgets the old times";
  }
}

class AudioDemuxerFiles : public ::testing::Test {
 protected:
  // Runs ffmpeg to write a one-second file under the fixture's root and returns its path. `inputs`
  // goes into the command line unquoted and may carry several options, while the path stands in
  // single quotes, so `name` must not contain one. A failed run is recorded with ffmpeg's output,
  // but the path is still returned: gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  std::string make(const std::string& name, const std::string& inputs) {
    const std::string path = foundation::joinPath(root_.path(), name);
    int code = 0;
    const auto out = kwltest::runCommand("ffmpeg -nostdin -v error -y " + inputs + " -t 1 '" + path + "'", &code, true);
    EXPECT_EQ(code, 0) << out;
    return path;
  }
  // The exception's name and reason, or empty ones when nothing was thrown.
  static std::pair<std::string, std::string> failureOf(const std::string& name) {
    try {
      AudioDemuxer d(name);
    } catch (const StreamerException& e) {
      // An exception of another type is not caught here and fails the test by itself.
      return {e.name(), e.reason()};
    }
    return {};
  }
  kwltest::TempDataRoot root_;
};

TEST_F(AudioDemuxerFiles, FindsTheAudioStreamOrSaysWhyNot) {
  // The sine source is mono; `-ac 2` is what makes the two channels expected below.
  const std::string both = make("both.mp4",
                                "-f lavfi -i testsrc2=size=160x120:rate=10 -f lavfi -i sine=sample_rate=44100 -ac 2 "
                                "-c:v libx264 -c:a aac");
  const std::string videoOnly = make("video.mp4", "-f lavfi -i testsrc2=size=160x120:rate=10 -c:v libx264");
  AudioDemuxer demuxer(both);
  ASSERT_NE(demuxer.audioCodecContext(), nullptr);
  EXPECT_EQ(demuxer.audioCodecContext()->codec_id, AV_CODEC_ID_AAC);
  EXPECT_EQ(demuxer.audioCodecContext()->sample_rate, 44100);
  EXPECT_EQ(demuxer.audioCodecContext()->ch_layout.nb_channels, 2);

  struct Row {
    std::string name, reason;
  } rows[] = {
      {videoOnly, "No audio stream found."},
      {"song.m4a", "Couldn't open file 'file://song.m4a'."},
      {"/tmp/kwl-no-such-dir/a.m4a", "Couldn't open file '/tmp/kwl-no-such-dir/a.m4a'."},
      {std::string(1100, 'a'), "Couldn't open file 'file://" + std::string(1100, 'a') + "'."},
  };
  for (const auto& r : rows) EXPECT_EQ(failureOf(r.name), (std::pair<std::string, std::string>{"DemuxerError", r.reason}));
  EXPECT_EQ(AudioDemuxer::inputNameFor("song.m4a"), "file://song.m4a");
  EXPECT_EQ(AudioDemuxer::inputNameFor("/tmp/a.m4a"), "/tmp/a.m4a");
}

TEST(AlternativeStreamers, NoObjectWithoutAReachableOrSaneDestination) {
  kwltest::TempDataRoot root;
  // A port with no listener makes the connection fail without any server in the test.
  const std::string refused = "rtmp://127.0.0.1:" + std::to_string(kwltest::freeLoopbackPort()) + "/live/none";
  EXPECT_EQ(RtmpStreamer::initWithUrl(refused, 44100, 5, {}), nullptr);
  EXPECT_EQ(RtmpStreamer::initWithUrl("rtmp://127.0.0.1/live/" + std::string(1024, 'k'), 44100, 5, {}), nullptr)
      << "longer than the 1,024-byte name";
  EXPECT_EQ(LibRtmpStreamer::initWithUrl(refused, 64000, 500000, 15, 5, {}), nullptr);
  EXPECT_EQ(LibRtmpStreamer::initWithUrl("not a url", 64000, 500000, 15, 5, {}), nullptr);
}

}  // namespace
