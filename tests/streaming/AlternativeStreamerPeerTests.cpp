// Both alternative streamers publishing to a real RTMP server (nginx): the librtmp one
// with H.264 and AAC made by ffmpeg, the FFmpeg one with the packets of an MP4; the
// recordings and the librtmp streamer's local copy are checked with ffprobe and ffmpeg.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <fstream>
#include <future>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/FileSystem.h"
#include "streaming/KWLCurrentTime.h"
#include "streaming/RT_AVPachet.h"
#include "streaming/publisher/AudioDemuxer.h"
#include "streaming/publisher/LibRtmpStreamer.h"
#include "streaming/publisher/RtmpStreamer.h"
#include "streaming/publisher/StreamerException.h"
#include "tests/streaming/SilentPeer.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/RtmpServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A path that cannot be opened gives an empty vector, not an error, so callers notice a missing
// file through their own checks on the size or count of what they parse from it.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// The NAL units of an Annex-B stream, without their start codes.
std::vector<Bytes> splitAnnexB(const Bytes& s) {
  std::vector<Bytes> units;
  // `start` is the offset just past the latest start code, and npos until one is found. Bytes
  // before the first start code are dropped, and input without one gives no units.
  std::size_t i = 0, start = std::string::npos;
  while (i + 3 <= s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      if (start != std::string::npos) {
        // The search matches the three-byte code 00 00 01, so the first zero of a four-byte code
        // looks like the tail of the unit before it. Stepping back over zeros removes it: in 00 00
        // 01 68 CE 00 00 00 01 the match is at offset 6, and `end` moves back to 5, leaving 68 CE.
        // A NAL unit does not end in a zero byte, so no payload is lost.
        std::size_t end = i;
        while (end > start && s[end - 1] == 0) --end;
        units.emplace_back(s.begin() + static_cast<long>(start), s.begin() + static_cast<long>(end));
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  // The last unit has no start code after it to close it, so it takes everything up to the end of
  // the input.
  if (start != std::string::npos) units.emplace_back(s.begin() + static_cast<long>(start), s.end());
  return units;
}

// The raw AAC frames of an ADTS stream.
std::vector<Bytes> splitAdts(const Bytes& s) {
  std::vector<Bytes> frames;
  std::size_t i = 0;
  // Stops at the first position without the 12-bit sync word, so damaged input gives the frames
  // before the damage and no attempt to find the next one.
  while (i + 7 <= s.size() && s[i] == 0xFF && (s[i + 1] & 0xF0) == 0xF0) {
    // The lowest bit of the second byte says that no checksum is present; with a checksum the
    // header is two bytes longer.
    const std::size_t header = (s[i + 1] & 0x01) ? 7 : 9;
    // The 13-bit length is spread over three bytes and counts the header too. Bytes 80 2E 7F give
    // 0, 46 * 8 = 368 and 3, so 371 bytes in all, of which 364 are raw AAC behind a 7-byte header.
    const std::size_t length = (static_cast<std::size_t>(s[i + 3] & 0x03) << 11) | (s[i + 4] << 3) | (s[i + 5] >> 5);
    // A length below the header size would make the slice run backwards, and a length of zero
    // would keep the loop in place forever. A last frame that is cut short is left out.
    if (length < header || i + length > s.size()) break;
    frames.emplace_back(s.begin() + static_cast<long>(i + header), s.begin() + static_cast<long>(i + length));
    i += length;
  }
  return frames;
}

// One FLV tag without its 11-byte header and its trailing size. The types met here are 0x08 for
// audio, 0x09 for video and 0x12 for metadata; the time is in milliseconds.
struct Tag {
  std::uint8_t type;
  std::uint32_t time;
  Bytes body;
};
// The tags of FLV bytes (with or without the file header).
std::vector<Tag> parseTags(const Bytes& f, std::size_t pos) {
  std::vector<Tag> tags;
  // 15 bytes is the smallest tag: an 11-byte header, an empty body and the 4-byte size that
  // follows. An incomplete tag at the end is left out without a failure, so callers check the
  // number of tags themselves.
  while (pos + 15 <= f.size()) {
    const std::size_t size = static_cast<std::size_t>(f[pos + 1]) << 16 | f[pos + 2] << 8 | f[pos + 3];
    if (pos + 15 + size > f.size()) break;
    // The fourth time byte holds the top eight bits, not the lowest. Bytes 00 01 2C 01 mean
    // 0x0100012C, which is 16,777,516 ms.
    const std::uint32_t time = static_cast<std::uint32_t>(f[pos + 7]) << 24 | f[pos + 4] << 16 | f[pos + 5] << 8 | f[pos + 6];
    tags.push_back({f[pos], time, Bytes(f.begin() + static_cast<long>(pos + 11), f.begin() + static_cast<long>(pos + 11 + size))});
    // The trailing size counts the header and the body but not its own four bytes, so a body of 4
    // bytes is followed by 15.
    const std::size_t previous = static_cast<std::size_t>(f[pos + 11 + size]) << 24 | f[pos + 12 + size] << 16 |
                                 f[pos + 13 + size] << 8 | f[pos + 14 + size];
    EXPECT_EQ(previous, 11 + size) << "previous-tag size";
    pos += 15 + size;
  }
  return tags;
}

class AlternativeStreamerPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kwltest::RtmpServer::available()) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module is not installed");
    ASSERT_TRUE(server_.start()) << server_.errorLog();
  }
  std::string make(const std::string& name, const std::string& arguments) {
    const std::string path = foundation::joinPath(root_.path(), name);
    int code = 0;
    // A failed ffmpeg run is recorded as a test failure, but the path is still returned, so the
    // caller goes on with a missing or partial file. The arguments reach the shell as they stand;
    // the path alone is quoted.
    const auto out = kwltest::runCommand("ffmpeg -nostdin -v error -y " + arguments + " '" + path + "'", &code, true);
    EXPECT_EQ(code, 0) << out;
    return path;
  }
  // The one recording of a stream (the server names them "<stream>-<time>.flv").
  static std::string onlyRecording(const kwltest::RtmpServer& server, const std::string& stream) {
    std::vector<std::string> found;
    for (const auto& r : server.recordings()) {
      // The dash is part of the prefix, so "ff" matches "ff-<time>.flv" but not a recording of the
      // stream "ff2".
      if (r.substr(r.find_last_of('/') + 1).rfind(stream + "-", 0) == 0) found.push_back(r);
    }
    // Empty stands for no recording as well as for several, so a stream that was split over two
    // files is not accepted as one.
    return found.size() == 1 ? found[0] : std::string();
  }
  kwltest::TempDataRoot root_;
  kwltest::RtmpServer server_;
};

// Tags handed whole to librtmp's FLV-writing call, or sent as single messages.
class LibRtmpStreamerWays : public AlternativeStreamerPeer, public ::testing::WithParamInterface<bool> {};

TEST_P(LibRtmpStreamerWays, PublishesDecodableVideoAndAudioAndKeepsVideoLocally) {
  constexpr int kFps = 15, kSeconds = 3;
  // Baseline H.264, one slice per picture, SEI in the first access unit; stereo AAC-LC.
  const auto units = splitAnnexB(readFile(make(
      "v.264", "-f lavfi -i testsrc2=size=640x368:rate=15 -t 3 -c:v libx264 -profile:v baseline -bf 0 -g 15 "
               "-pix_fmt yuv420p -f h264")));
  const auto audio = splitAdts(readFile(
      make("a.aac", "-f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 -t 3 -c:a aac -b:a 64k -f adts")));
  // Three seconds at 15 pictures a second are 45 slices plus the parameter sets and SEI. The audio
  // has about 3 * 44100 / 1024 = 129 frames.
  ASSERT_GT(units.size(), 40u);
  ASSERT_GT(audio.size(), 120u);

  auto streamer = LibRtmpStreamer::initWithUrl(server_.url("alt"), 64000, 500000, kFps, 10, {});
  ASSERT_NE(streamer, nullptr);
  // Checks the default first, because the next line replaces it with the way under test.
  EXPECT_TRUE(streamer->usingRTMPWrite());
  streamer->setUsingRTMPWrite(GetParam());
  std::vector<std::pair<Tag, bool>> sent;
  streamer->setTagObserver([&](std::span<const std::uint8_t> tag, bool ok) {
    // The observer gets a bare tag with no file header, so parsing starts at 0. The bytes are
    // copied, and the result of the send is kept beside them for the checks after closing.
    const auto parsed = parseTags(Bytes(tag.begin(), tag.end()), 0);
    ASSERT_EQ(parsed.size(), 1u);
    sent.emplace_back(parsed[0], ok);
  });
  // Sent times are relative to a clock reading taken when the streamer was made. The 5 ms keep the
  // first picture's time above zero, which the checks below need because they use zero for "no
  // picture seen yet".
  const std::uint32_t base = KWLCurrentTime::currentMiliseonds() + 5;
  std::size_t nextAudio = 0;
  int frames = 0, writesBeforeFirstFrame = 0;
  std::size_t renewedAt = 0;
  for (const auto& unit : units) {
    // The low five bits are the NAL unit type: 1 is a slice of a non-key picture, 5 a slice of a
    // key picture, 6 SEI, 7 and 8 the sequence and picture parameter sets.
    const int type = unit[0] & 0x1F;
    // Parameter sets do not travel as frames here; the streamer gets them through updateSPSAndPPS.
    if (type == 7 || type == 8) continue;
    if (type == 6 && frames == 0) {
      // The parameter sets, then the SEI: the headers go out, the SEI does not.
      const Bytes* sps = nullptr;
      const Bytes* pps = nullptr;
      for (const auto& u : units) {
        if (!sps && (u[0] & 0x1F) == 7) sps = &u;
        if (!pps && (u[0] & 0x1F) == 8) pps = &u;
      }
      ASSERT_TRUE(sps && pps);
      ASSERT_TRUE(streamer->updateSPSAndPPS(sps->data(), sps->size(), pps->data(), pps->size(), 0));
    }
    const std::uint32_t videoTime = base + static_cast<std::uint32_t>(frames * 1000 / kFps);
    // Sends the audio due before this picture, so the two kinds interleave by time. An AAC frame
    // holds 1024 samples, so frame 10 is due at 10 * 1024 * 1000 / 44100 = 232 ms. The strict
    // comparison sends no audio ahead of picture 0, which is why the fourth tag can be expected to
    // be that picture.
    while (nextAudio < audio.size() && base + nextAudio * 1024 * 1000 / 44100 < videoTime) {
      AVPacket packet{};
      // The packet borrows the bytes from `audio`. The cast is there because the field's type is
      // not const.
      packet.data = const_cast<std::uint8_t*>(audio[nextAudio].data());
      packet.size = static_cast<int>(audio[nextAudio].size());
      RT_AVPachet wrapped(&packet, false);
      EXPECT_TRUE(streamer->writeAudioPacket(&wrapped, nullptr, nullptr,
                                             base + static_cast<std::uint32_t>(nextAudio * 1024 * 1000 / 44100)));
      ++nextAudio;
    }
    // With a key picture every 15, pictures 0, 15 and 30 are key pictures, and this point comes
    // just before picture 31. A non-key picture is wanted, so that the repeated headers can come
    // from the new parameter sets and not from a key frame. If this block did not run, `renewedAt`
    // would stay 0 and fail its check below.
    if (frames == 2 * kFps + 1 && type == 1) {
      // New parameter sets mid-stream: the next frame re-sends all three headers.
      ASSERT_EQ(units[0][0] & 0x1F, 7);
      ASSERT_EQ(units[1][0] & 0x1F, 8);
      ASSERT_TRUE(streamer->updateSPSAndPPS(units[0].data(), units[0].size(), units[1].data(), units[1].size(), 0));
      // The audio due before this picture has already gone out above, so this index is that of the
      // next tag, the repeated metadata.
      renewedAt = sent.size();
    }
    // writeVideoData takes a unit with its start code, which splitAnnexB removed.
    Bytes annexB{0, 0, 0, 1};
    annexB.insert(annexB.end(), unit.begin(), unit.end());
    const bool ok = streamer->writeVideoData(annexB.data(), annexB.size(), 640, 368, videoTime);
    // The encoder makes one slice per picture, so counting slices counts pictures. The result for
    // an SEI unit is not checked here.
    if (type == 1 || type == 5) {
      EXPECT_TRUE(ok);
      ++frames;
    } else if (frames == 0) {
      ++writesBeforeFirstFrame;
    }
  }
  EXPECT_EQ(frames, kFps * kSeconds);
  EXPECT_EQ(writesBeforeFirstFrame, 1) << "the SEI";
  EXPECT_EQ(streamer->videoWidth(), 640);
  // The path has to be taken while the streamer exists. The file is read after closing.
  const std::string localPath = streamer->filePath();
  streamer->closeStreamer();
  streamer.reset();

  // On the wire: metadata, AAC header, AVC header before the first frame, and again
  // after the new parameter sets; nothing for the SEI; every send succeeded.
  ASSERT_GT(sent.size(), 6u);
  EXPECT_EQ(sent[0].first.type, 0x12);
  EXPECT_EQ(sent[1].first.body, (Bytes{0xAF, 0x00, 0x12, 0x10}));
  EXPECT_EQ(sent[2].first.type, 0x09);
  EXPECT_EQ(Bytes(sent[2].first.body.begin(), sent[2].first.body.begin() + 6), (Bytes{0x17, 0, 0, 0, 0, 0x01}));
  EXPECT_EQ(sent[3].first.body[0], 0x17) << "the first frame is a key frame";
  ASSERT_GT(renewedAt, 0u);
  ASSERT_LT(renewedAt + 3, sent.size());
  EXPECT_EQ(sent[renewedAt].first.type, 0x12);
  EXPECT_EQ(sent[renewedAt + 1].first.body.size(), 4u);
  EXPECT_EQ(sent[renewedAt + 2].first.body[1], 0x00);
  EXPECT_EQ(sent[renewedAt + 3].first.body[1], 0x01);
  std::uint32_t lastVideo = 0, firstVideo = 0;
  for (const auto& [tag, ok] : sent) {
    EXPECT_TRUE(ok);
    // A second body byte of 1 marks a picture; the decoder configuration has 0 there and is passed
    // over.
    if (tag.type == 9 && tag.body[1] == 1) {
      if (lastVideo == 0) firstVideo = tag.time;
      EXPECT_GE(tag.time, lastVideo);
      EXPECT_EQ(Bytes(tag.body.begin() + 1, tag.body.begin() + 5), (Bytes{0x01, 0, 0, 0})) << "composition time 0";
      lastVideo = tag.time;
    }
  }
  // Times are the frames' own, relative to the reading taken when the streamer was made.
  EXPECT_GT(firstVideo, 0u);
  // The streamer's start reading cancels out in the difference: 45 pictures give 44 * 1000 / 15 =
  // 2933 ms.
  EXPECT_EQ(lastVideo - firstVideo, static_cast<std::uint32_t>((frames - 1) * 1000 / kFps));

  // The local copy: file header, metadata, AVC header, the video tags and no audio.
  const auto local = readFile(localPath);
  ASSERT_GT(local.size(), 13u);
  // The 9-byte file header is followed by a 4-byte previous-tag size of zero, so the first tag
  // starts at offset 13. The fifth byte announces video without audio.
  EXPECT_EQ(Bytes(local.begin(), local.begin() + 13), (Bytes{0x46, 0x4C, 0x56, 1, 1, 0, 0, 0, 9, 0, 0, 0, 0}));
  const auto localTags = parseTags(local, 13);
  ASSERT_GE(localTags.size(), 3u);
  EXPECT_EQ(localTags[0].type, 0x12);
  EXPECT_EQ(localTags[1].body[1], 0x00);
  EXPECT_EQ(localTags[2].body[1], 0x01);
  int localFrames = 0;
  for (const auto& t : localTags) {
    EXPECT_NE(t.type, 0x08) << "audio stays off the local copy";
    localFrames += t.type == 9 && t.body[1] == 1;
  }
  EXPECT_EQ(localFrames, frames);
  int code = 0;
  EXPECT_EQ(kwltest::ffmpegDecodeErrors(localPath, &code), "");
  EXPECT_EQ(code, 0);

  // The server's recording holds both streams and decodes cleanly.
  std::string recording;
  // The recording grows while the server handles what was sent, so it is probed again and again
  // until all the pictures are in it. Stopping the server earlier could cut it short.
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    recording = onlyRecording(server_, "alt");
    if (recording.empty()) return false;
    const auto probe = kwltest::ffprobe(recording, true);
    int video = 0;
    if (probe) {
      for (const auto& p : probe->packets) video += p.codecType == "video";
    }
    return video == frames;
  })) << server_.errorLog();
  server_.stop();
  const auto probe = kwltest::ffprobe(recording, true);
  ASSERT_TRUE(probe.has_value());
  const auto* v = probe->stream("video");
  const auto* a = probe->stream("audio");
  ASSERT_TRUE(v && a);
  EXPECT_EQ(v->codecName, "h264");
  EXPECT_EQ(v->width, 640);
  EXPECT_EQ(v->height, 368);
  EXPECT_EQ(a->codecName, "aac");
  EXPECT_EQ(a->sampleRate, 44100);
  EXPECT_EQ(a->channels, 2);
  EXPECT_EQ(kwltest::ffmpegDecodeErrors(recording, &code), "");
  EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, LibRtmpStreamerWays, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "RtmpWrite" : "Messages"; });

// A peer that drops connection requests, or completes the TCP connection and never
// answers: the librtmp streamer's whole connection attempt ends by its 10 s time-out (the
// library's own connect waits for the kernel, over 45 s), and no streamer comes of it.
TEST(AlternativeStreamerConnection, AConnectionAttemptEndsByTheTimeOut) {
  using Clock = std::chrono::steady_clock;
  kwltest::TempDataRoot root;
  for (auto kind : {streamingtest::SilentPeer::Kind::DropsConnectionRequests, streamingtest::SilentPeer::Kind::NeverAnswers}) {
    SCOPED_TRACE(static_cast<int>(kind));
    streamingtest::SilentPeer peer(kind);
    const auto start = Clock::now();
    // Connecting blocks, so it runs on another thread while this one keeps pumping the main loop.
    // The future is declared after the peer and is destroyed first; its destructor waits for the
    // attempt, so the peer outlives the attempt even when the assertion below ends the test.
    auto attempt = std::async(std::launch::async, [&] {
      return LibRtmpStreamer::initWithUrl(peer.url(), 44100, 500000, 15, 10.0f, {}) != nullptr;
    });
    // A wait of zero seconds asks for the state without blocking the pump.
    ASSERT_TRUE(kwltest::pumpUntil([&] { return attempt.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                   std::chrono::seconds(30)))
        << "still connecting after 30 s";
    EXPECT_FALSE(attempt.get());
    // The 10 s bound and what a busy machine adds to it; the library alone takes minutes.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  }
}

TEST_F(AlternativeStreamerPeer, LibRtmpStreamerRefusesWhatItsBuffersCannotHold) {
  auto streamer = LibRtmpStreamer::initWithUrl(server_.url("edge"), 64000, 500000, 15, 10, {});
  ASSERT_NE(streamer, nullptr);
  std::vector<std::size_t> tagSizes;
  streamer->setTagObserver([&](std::span<const std::uint8_t> tag, bool) { tagSizes.push_back(tag.size()); });
  // One byte more than the store holds. The refusal must leave no usable parameter sets behind,
  // which the frame refused next shows.
  Bytes sps(LibRtmpStreamer::kParameterSetSize + 1, 0x67), pps{0x68, 0xCE, 0x3C, 0x80};
  EXPECT_FALSE(streamer->updateSPSAndPPS(sps.data(), sps.size(), pps.data(), pps.size(), 0));
  EXPECT_FALSE(streamer->writeVideoData(Bytes{0, 0, 0, 1, 0x65, 0x88}.data(), 6, 64, 64, 0))
      << "no parameter sets: no header, no frame";
  EXPECT_TRUE(tagSizes.empty());
  sps.resize(LibRtmpStreamer::kParameterSetSize);
  EXPECT_TRUE(streamer->updateSPSAndPPS(sps.data(), sps.size(), pps.data(), pps.size(), 0)) << "exactly the store";

  // A frame whose tag fills the 10 MiB send buffer to its last byte goes out (whatever the
  // server makes of it); one byte more is refused without a send.
  const std::size_t fits = LibRtmpStreamer::kSendBufferSize - 11 - 4 - 9;
  // Four bytes of start code, then a unit one byte too long. The filler is not zero, so no second
  // start code can appear inside the unit.
  Bytes frame(4 + fits + 1, 0x11);
  frame[0] = frame[1] = frame[2] = 0;
  frame[3] = 1;
  frame[4] = 0x65;
  EXPECT_FALSE(streamer->writeVideoData(frame.data(), frame.size(), 64, 64, 0));
  ASSERT_EQ(tagSizes.size(), 3u) << "the three headers, not the frame";
  // The same buffer, one byte shorter, now just fits. The headers went out with the refused frame
  // and are not repeated, so one tag is added.
  streamer->writeVideoData(frame.data(), frame.size() - 1, 64, 64, 0);
  ASSERT_EQ(tagSizes.size(), 4u);
  EXPECT_EQ(tagSizes.back(), LibRtmpStreamer::kSendBufferSize);
}

TEST_F(AlternativeStreamerPeer, LibRtmpStreamerSendsAPacketsFirstUnitAfterTheDecoderConfiguration) {
  auto streamer = LibRtmpStreamer::initWithUrl(server_.url("packets"), 64000, 500000, 15, 10, {});
  ASSERT_NE(streamer, nullptr);
  std::vector<Tag> sent;
  streamer->setTagObserver([&](std::span<const std::uint8_t> tag, bool) {
    const auto parsed = parseTags(Bytes(tag.begin(), tag.end()), 0);
    ASSERT_EQ(parsed.size(), 1u);
    sent.push_back(parsed[0]);
  });
  const Bytes avcC{0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x04, 0x67, 0x42, 0xC0,
                   0x1E, 0x01, 0x00, 0x04, 0x68, 0xCE, 0x3C, 0x80};
  AVCodecContext* video = avcodec_alloc_context3(nullptr);
  // avcodec_free_context also frees the extradata, so it must come from FFmpeg's allocator; FFmpeg
  // asks for the zeroed padding behind it.
  video->extradata = static_cast<std::uint8_t*>(av_mallocz(avcC.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  std::copy(avcC.begin(), avcC.end(), video->extradata);
  video->extradata_size = static_cast<int>(avcC.size());

  // Packets hold units behind 4-byte lengths, not start codes. In the first row the length 3
  // covers 65 88 84, and the second unit, of length 2, is not sent. In the last row the length 9
  // exceeds the two bytes that follow, so no tag is expected.
  struct Row {
    const char* what;
    Bytes data;
    bool key;
    bool ok;
    std::vector<Bytes> tags;  // bodies sent
  } rows[] = {
      {"key packet: the configuration, then its first unit only",
       {0, 0, 0, 3, 0x65, 0x88, 0x84, 0, 0, 0, 2, 0x06, 0x05}, true, true,
       {{0x17, 0, 0, 0, 0, 0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x04, 0x67, 0x42, 0xC0, 0x1E, 0x01, 0x00, 0x04,
         0x68, 0xCE, 0x3C, 0x80},
        {0x17, 0x01, 0, 0, 0, 0, 0, 0, 3, 0x65, 0x88, 0x84}}},
      {"non-key packet", {0, 0, 0, 2, 0x41, 0x9A}, false, true, {{0x27, 0x01, 0, 0, 0, 0, 0, 0, 2, 0x41, 0x9A}}},
      {"first unit runs past the packet", {0, 0, 0, 9, 0x41, 0x9A}, false, false, {}},
  };
  std::int64_t time = 0;
  for (const auto& r : rows) {
    sent.clear();
    AVPacket packet{};
    packet.data = const_cast<std::uint8_t*>(r.data.data());
    packet.size = static_cast<int>(r.data.size());
    // Adds 40 first and then uses the sum, so the rows have the times 40, 80 and 120. These are
    // expected unchanged in the tags, unlike the times passed to writeVideoData.
    packet.pts = time += 40;
    packet.flags = r.key ? AV_PKT_FLAG_KEY : 0;
    EXPECT_EQ(streamer->writeVideoPacket(&packet, nullptr, video), r.ok) << r.what;
    ASSERT_EQ(sent.size(), r.tags.size()) << r.what;
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].body, r.tags[i]) << r.what << ", tag " << i;
    if (!sent.empty()) {
      EXPECT_EQ(sent.back().time, static_cast<std::uint32_t>(packet.pts)) << r.what;
    }
  }
  // The two packets sent fed the frame rate: (0 + 1) / 2, then (0.5 + 2) / 2.
  EXPECT_DOUBLE_EQ(streamer->frameRateCalculator().frameRate(), 1.25);
  avcodec_free_context(&video);
}

TEST_F(AlternativeStreamerPeer, RtmpStreamerPublishesAnMp4sPacketsWithOneHeader) {
  const std::string movie = make("av.mp4",
                                 "-f lavfi -i testsrc2=size=320x240:rate=15 -f lavfi -i sine=sample_rate=44100 -ac 2 "
                                 "-t 2 -c:v libx264 -bf 0 -g 15 -pix_fmt yuv420p -c:a aac");
  AVFormatContext* input = nullptr;
  ASSERT_EQ(avformat_open_input(&input, movie.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
  const int videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  ASSERT_GE(videoIndex, 0);
  AVCodecContext* video = avcodec_alloc_context3(nullptr);
  // Copies the parameters, so this context stays valid after the input is closed below.
  ASSERT_GE(avcodec_parameters_to_context(video, input->streams[videoIndex]->codecpar), 0);
  AudioDemuxer demuxer(movie);

  auto streamer = RtmpStreamer::initWithUrl(server_.url("ff"), 44100, 10, {});
  ASSERT_NE(streamer, nullptr);
  AVPacket* packet = av_packet_alloc();
  int videoPackets = 0, audioPackets = 0, failures = 0;
  while (av_read_frame(input, packet) >= 0) {
    const bool isVideo = packet->stream_index == videoIndex;
    // The streamer is given milliseconds, while each stream in the file has its own time base.
    // With a base of 1/15360, for example, a stamp of 1024 becomes 67.
    av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base, AVRational{1, 1000});
    RT_AVPachet wrapped(packet, isVideo);
    failures += !streamer->writeRTPacket(&wrapped, demuxer.audioCodecContext(), video);
    ++(isVideo ? videoPackets : audioPackets);
    // av_read_frame hands over a reference with each packet, which must be released before the
    // next read.
    av_packet_unref(packet);
  }
  AVPacket empty{};
  // An empty packet counts as success without adding to the packets expected in the recording.
  RT_AVPachet nothing(&empty, true);
  EXPECT_TRUE(streamer->writeRTPacket(&nothing, demuxer.audioCodecContext(), video)) << "no data: skipped";
  av_packet_free(&packet);
  avformat_close_input(&input);
  EXPECT_TRUE(streamer->headers());
  EXPECT_EQ(failures, 0);
  // A streamer without codec records cannot write its header, and says so.
  auto second = RtmpStreamer::initWithUrl(server_.url("ff2"), 44100, 10, {});
  ASSERT_NE(second, nullptr);
  try {
    // The first streamer skipped this same empty packet, but its header was already written. Here
    // the header comes first, so the missing codec records are met before the lack of data.
    second->writeRTPacket(&nothing, nullptr, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const StreamerException& e) {
    EXPECT_EQ(e.name(), "write header error");
    EXPECT_EQ(e.reason(), "write head error avformat_write_header");
  }
  second.reset();
  streamer->closeStreamer();
  streamer.reset();
  // Freed after the streamer is gone, because the streamer was handed this pointer with each
  // packet.
  avcodec_free_context(&video);

  std::string recording;
  // Also sets `recording`, which the checks after the wait use. Until there is exactly one
  // readable recording the counts are 0 and 0, so the wait goes on.
  auto counts = [&] {
    std::pair<int, int> n{0, 0};
    recording = onlyRecording(server_, "ff");
    if (recording.empty()) return n;
    if (const auto probe = kwltest::ffprobe(recording, true)) {
      for (const auto& p : probe->packets) ++(p.codecType == "video" ? n.first : n.second);
    }
    return n;
  };
  EXPECT_TRUE(kwltest::pumpUntil([&] { return counts() == std::pair{videoPackets, audioPackets}; }))
      << server_.errorLog();
  server_.stop();
  // Counted again after the stop, to show that closing the file neither lost nor added packets.
  EXPECT_EQ(counts(), (std::pair{videoPackets, audioPackets}));
  const auto probe = kwltest::ffprobe(recording);
  ASSERT_TRUE(probe.has_value());
  ASSERT_NE(probe->stream("video"), nullptr);
  ASSERT_NE(probe->stream("audio"), nullptr);
  EXPECT_EQ(probe->stream("video")->width, 320);
  EXPECT_EQ(probe->stream("audio")->channels, 2);
  int code = 0;
  EXPECT_EQ(kwltest::ffmpegDecodeErrors(recording, &code), "");
  EXPECT_EQ(code, 0);
}

}  // namespace
