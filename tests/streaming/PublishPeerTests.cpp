// Publishing synthetic camera and microphone through the encoders and the publisher to a
// real RTMP server (nginx), checking the recordings with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/SyntheticMicrophone.h"
#include "streaming/RT_AVPachet.h"
#include "streaming/encoders/AACEncoder.h"
#include "streaming/encoders/H264HwEncoderImpl.h"
#include "streaming/publisher/FlvRtmpPublisher.h"
#include "streaming/publisher/KWLRTMPStreamerInterface.h"
#include "streaming/publisher/Publisher.h"
#include "tests/streaming/CountingMicrophone.h"
#include "tests/streaming/SilentPeer.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/RtmpServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using streamingtest::SilentPeer;

// One message the publisher tried to send, as its observer saw it. The type is the RTMP message
// type: 1 Set Chunk Size, 8 audio, 9 video, 18 metadata. ok tells whether the send worked, so
// failed attempts are in the list too.
struct Sent {
  int type;
  std::uint32_t timestamp;
  Bytes head;  // the first bytes of the body
  bool ok;
};

// Wires the encoders to the publisher interface as the recorder does, one call at a time.
class Pipeline : public H264HwEncoderImplDelegate, public AACEncoderDelegate {
 public:
  // Audio starts with the camera, or (withAudio false) when the test starts aac_ itself.
  void start(const std::string& url, int width, int height, int fps, int bitRate, bool withAudio = true) {
    // Set before the camera starts, because gotEncodedData passes them along with each frame.
    width_ = width;
    height_ = height;
    face_ = std::make_unique<KWLRTMPStreamerInterface>(url, 44100, width, height, bitRate, fps, 10.0f,
                                                       std::weak_ptr<StreamingCallbackListener>());
    // The interface has to exist first, since the observer is set on the publisher behind it. The
    // observer captures this, so the pipeline must outlive the sending. It copies at most four
    // bytes of the body, enough to tell a sequence header from media.
    publisher_inspect([&](FlvRtmpPublisher* p) {
      p->setSendObserver([this](int type, int, std::uint32_t ts, std::span<const std::uint8_t> body, bool ok) {
        std::lock_guard lock(sentMutex_);
        sent_.push_back({type, ts, Bytes(body.begin(), body.begin() + std::min<std::size_t>(body.size(), 4)), ok});
      });
    });
    // The encoder is set up before the camera runs, so that the first frame already finds it
    // ready.
    encoder_.initEncoder(width, height, bitRate, fps);
    camera_ = std::make_unique<media::SyntheticCamera>(width, height, fps);
    camera_->startRunning([this](std::shared_ptr<media::SampleBuffer> s) {
      encoder_.encodeSampleBuffer(*s);
      // Counted after the encoder call returns, so the number covers only frames that were really
      // handed in.
      ++framesCaptured;
    });
    if (withAudio) aac_->start();
  }
  // Turns the device: a new encoder at the new size, as the recorder makes one.
  void switchSize(int width, int height, int fps, int bitRate) {
    // The camera stops first, so no frame reaches an encoder that is shut down. The shutdown runs
    // without mutex_, because frames still coming out of the encoder take it in gotEncodedData;
    // they are then written with the old size.
    camera_->stopRunning();
    encoder_.shutdown();
    {
      // The new size may be set only once the old encoder is finished: a frame announced with a
      // size other than its own would make the publisher drop its stored parameter sets.
      std::lock_guard lock(mutex_);
      width_ = width;
      height_ = height;
    }
    turned_ = std::make_unique<H264HwEncoderImpl>();
    // self must have been set by the test before the turn, otherwise the new encoder is given a
    // null delegate and its frames go nowhere.
    turned_->setDelegate(self);
    turned_->initEncoder(width, height, bitRate, fps);
    camera_ = std::make_unique<media::SyntheticCamera>(width, height, fps);
    camera_->startRunning([this](std::shared_ptr<media::SampleBuffer> s) {
      turned_->encodeSampleBuffer(*s);
      ++framesCaptured;
    });
  }
  // Stops the sources before their encoders and closes the connection last, so that what the
  // encoders still hold can be sent. Only the close takes mutex_: the encoders' callbacks need it
  // while they finish. turned_ is null unless the size was switched.
  void stop() {
    camera_->stopRunning();
    encoder_.shutdown();
    if (turned_) turned_->shutdown();
    aac_->stop();
    std::lock_guard lock(mutex_);
    face_->closeStreamer();
  }
  // While this is set the pipeline owns itself and is never destroyed, so a test that sets it has
  // to reset it at the end.
  std::shared_ptr<Pipeline> self;  // keeps the delegates alive for weak references

  void gotSpsPps(const std::uint8_t* sps, std::int32_t spsLength, const std::uint8_t* pps, std::int32_t ppsLength,
                 std::int32_t orientation) override {
    std::lock_guard lock(mutex_);
    Bytes s(sps, sps + spsLength), p(pps, pps + ppsLength);
    face_->updateSPSAndPPS(s.data(), spsLength, p.data(), ppsLength, orientation);
  }
  void gotEncodedData(const std::uint8_t* data, std::int32_t size, bool key, std::uint32_t pts, std::int32_t) override {
    std::lock_guard lock(mutex_);
    // A refused frame is counted and not tried again. The lock keeps audio and video writes, new
    // parameter sets and the close from overlapping.
    if (face_->writeVideoData(data, size, width_, height_, key, pts)) {
      ++videoSent;
    } else {
      ++videoFailed;
    }
  }
  void encodedAudioInPacket(std::shared_ptr<RT_AVPachet> packet, std::uint32_t timestamp) override {
    {
      std::lock_guard lock(mutex_);
      if (face_->writeAudioPacket(packet.get(), nullptr, nullptr, timestamp)) ++audioSent;
    }
    // The payload is released whether the publisher took the packet or not, and after mutex_ is
    // free again, so video does not wait for it.
    packet->releasePayload();
  }
  std::vector<Sent> sent() {
    // Returns a copy, so a test can go through the list while sending goes on. The list has a
    // mutex of its own: the observer runs inside a write, when mutex_ is already held, and polling
    // here need not wait for that write.
    std::lock_guard lock(sentMutex_);
    return sent_;
  }
  std::size_t sentCount() {
    std::lock_guard lock(sentMutex_);
    return sent_.size();
  }

  std::atomic<int> framesCaptured{0};
  std::atomic<int> videoSent{0};
  std::atomic<int> videoFailed{0};
  std::atomic<int> audioSent{0};
  H264HwEncoderImpl encoder_;
  std::unique_ptr<H264HwEncoderImpl> turned_;  // the encoder after a turn of the device
  std::shared_ptr<AACEncoder> aac_;

 private:
  std::mutex mutex_;
  std::unique_ptr<KWLRTMPStreamerInterface> face_;
  std::unique_ptr<media::SyntheticCamera> camera_;
  std::mutex sentMutex_;
  std::vector<Sent> sent_;
  int width_ = 0, height_ = 0;
};

// The delegates are set here and not in a constructor, because they need the shared_ptr that
// exists only once make_shared has returned. The encoders' references are weak, so the caller has
// to keep the result alive.
std::shared_ptr<Pipeline> makePipeline() {
  auto p = std::make_shared<Pipeline>();
  p->encoder_.setDelegate(p);
  p->aac_ = std::make_shared<AACEncoder>(44100.0f);
  p->aac_->setDelegate(p);
  return p;
}

class PublishPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kwltest::RtmpServer::available()) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module is not installed");
    ASSERT_TRUE(server_.start()) << server_.errorLog();
    media::Microphone::setCurrent(std::make_shared<media::SyntheticMicrophone>(44100, 440.0, media::MicrophonePacing::RealTime));
  }
  // The current microphone is shared by the whole process, so it is cleared to keep it from later
  // tests.
  void TearDown() override { media::Microphone::setCurrent(nullptr); }
  kwltest::RtmpServer server_;
};

// The FLV tags of a recording: type and the first body bytes.
struct FlvTag {
  int type;
  std::uint32_t timestamp;
  Bytes head;
};
// Walks the tags of an FLV file from front to back and keeps at most two body bytes of each. A
// missing or empty file gives an empty list, and a last tag that was cut short is left out.
std::vector<FlvTag> readFlvTags(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), {});
  std::vector<FlvTag> tags;
  std::size_t pos = 13;  // header and the first previous-tag size
  while (pos + 11 <= file.size()) {
    const int type = file[pos] & 0x1F;
    // The body size is a 24-bit big-endian number: 00 01 2C is 300.
    const std::size_t size = static_cast<std::size_t>(file[pos + 1]) << 16 | file[pos + 2] << 8 | file[pos + 3];
    // Bytes 4 to 6 are the low 24 bits of the time stamp and byte 7 the top 8 bits: 00 00 28
    // followed by 01 gives 16777256.
    const std::uint32_t ts = static_cast<std::uint32_t>(file[pos + 7]) << 24 | file[pos + 4] << 16 | file[pos + 5] << 8 | file[pos + 6];
    if (pos + 11 + size > file.size()) break;
    tags.push_back({type, ts, Bytes(file.begin() + static_cast<long>(pos + 11),
                                    file.begin() + static_cast<long>(pos + 11 + std::min<std::size_t>(size, 2)))});
    // Skips the tag header, the body and the 4-byte size repeated behind it; a body of 300 bytes
    // moves the position on by 315.
    pos += 11 + size + 4;
  }
  return tags;
}

TEST_F(PublishPeer, RecordingHasTheAnnouncedVideoAndMonoAacAndDecodesCleanly) {
  constexpr int kFps = 15;
  auto pipeline = makePipeline();
  pipeline->start(server_.url("cam"), 320, 240, kFps, 400000);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return pipeline->framesCaptured >= 3 * kFps; }, std::chrono::seconds(15)));
  pipeline->stop();
  // Read after stop(), when the camera no longer adds to it.
  const int frames = pipeline->framesCaptured;
  // The server is stopped before the file is probed, so that nothing more is written to it.
  server_.stop();

  // On the wire: chunk size, metadata, both sequence headers, then media.
  const auto sent = pipeline->sent();
  // (Set Chunk Size went out when the interface connected, before the observer was set;
  // audio before the first parameter sets only re-sends onMetaData.)
  std::size_t h = 0;
  while (h < sent.size() && !(sent[h].type == 9 && sent[h].head[1] == 0x00)) ++h;
  // h is now the first video message whose second byte is 0, the AVC sequence header. At least one
  // message must come before it, and two must follow for the checks below to index.
  ASSERT_TRUE(h > 0 && h + 2 < sent.size());
  for (std::size_t i = 0; i < h; ++i) EXPECT_EQ(sent[i].type, 18);
  // 0x17 is a key frame (1) in AVC (7), the next 0 marks a sequence header, and the last three
  // bytes are a composition time of zero.
  EXPECT_EQ(sent[h].head, (Bytes{0x17, 0x00, 0x00, 0x00}));
  EXPECT_EQ(sent[h + 1].type, 8);
  // 0xAF is the fixed FLV flag byte for AAC and says stereo even for mono; the real format is in
  // the configuration. 0x12 0x08 reads in bits as 00010 (AAC LC), 0100 (44100 Hz), 0001 (one
  // channel), then zeros.
  EXPECT_EQ(sent[h + 1].head, (Bytes{0xAF, 0x00, 0x12, 0x08}));
  EXPECT_TRUE(sent[h + 2].head[1] == 0x01) << "media follows the headers";
  for (const auto& s : sent) EXPECT_TRUE(s.ok);
  // Each stream's media time stamps rise strictly, even when packets arrive in bursts.
  std::int64_t lastTs[2] = {-1, -1};
  for (const auto& s : sent) {
    // Only media counts here: metadata and both sequence headers are skipped, as they may share a
    // time stamp with the media behind them.
    if ((s.type != 8 && s.type != 9) || s.head.size() < 2 || s.head[1] != 0x01) continue;
    const int k = s.type == 9 ? 0 : 1;
    EXPECT_GT(static_cast<std::int64_t>(s.timestamp), lastTs[k]) << "tag type " << s.type;
    lastTs[k] = s.timestamp;
  }
  // Some three seconds of capture give about 129 packets, so 80 leaves room for audio that the
  // publisher refused before the headers were out.
  EXPECT_GT(pipeline->audioSent, 2 * 40);  // about 43 AAC packets a second

  const auto recordings = server_.recordings();
  ASSERT_EQ(recordings.size(), 1u) << server_.errorLog();
  const auto probe = kwltest::ffprobe(recordings[0], true);
  ASSERT_TRUE(probe.has_value());
  const auto* v = probe->stream("video");
  const auto* a = probe->stream("audio");
  ASSERT_NE(v, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(v->codecName, "h264");
  EXPECT_EQ(v->width, 320);
  EXPECT_EQ(v->height, 240);
  EXPECT_EQ(a->codecName, "aac");
  EXPECT_EQ(a->sampleRate, 44100);
  EXPECT_EQ(a->channels, 1);
  EXPECT_EQ(a->profile, "LC");
  // Starts below zero so that a first time stamp of 0 passes.
  double last[2] = {-1, -1};
  double first = 1e9, end = 0;
  int videoPackets = 0;
  for (const auto& p : probe->packets) {
    const int k = p.codecType == "video" ? 0 : 1;
    EXPECT_GT(p.dts, last[k]) << p.codecType << " time stamps must rise";
    last[k] = p.dts;
    if (k == 0) {
      ++videoPackets;
      first = std::min(first, p.dts);
      end = std::max(end, p.dts);
    }
  }
  // Up to three frames may be missing from the file, for the edges of the recording.
  EXPECT_GE(videoPackets, frames - 3);
  const double sentSeconds = static_cast<double>(frames) / kFps;
  // The distance from first to last frame lacks the last frame's own duration: 45 frames at 15 a
  // second span 44/15 s, and 1/15 s more makes the full 3 s. The result may differ from the sent
  // time by a tenth.
  const double recordedSeconds = end - first + 1.0 / kFps;
  EXPECT_NEAR(recordedSeconds, sentSeconds, sentSeconds * 0.1);
  int code = 0;
  EXPECT_EQ(kwltest::ffmpegDecodeErrors(recordings[0], &code), "");
  EXPECT_EQ(code, 0);
}

TEST_F(PublishPeer, EveryFrameAndAudioBlockHandedInBeforeTheStopIsRecorded) {
  auto microphone = std::make_shared<kwltest::CountingMicrophone>(media::MicrophonePacing::RealTime);
  // Replaces the fixture's microphone before the pipeline is made; the test keeps its own pointer
  // to read the block count.
  media::Microphone::setCurrent(microphone);
  auto pipeline = makePipeline();
  // Audio starts once the first frame went out with the stream's headers, as the recorder
  // starts it on the first parameter sets, so the publisher takes every packet.
  pipeline->start(server_.url("flush"), 320, 240, 15, 400000, false);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return pipeline->videoSent >= 1; }, std::chrono::seconds(15)));
  pipeline->aac_->start();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return pipeline->framesCaptured >= 30 && microphone->blocks >= 40; },
                                 std::chrono::seconds(15)));
  pipeline->stop();  // camera, video encoder, audio encoder, publisher: the recorder's order
  // Both counts are taken after the stop, when nothing more is captured or read.
  const int frames = pipeline->framesCaptured, blocks = microphone->blocks;

  // Everything handed in came out of the encoders and was taken by the publisher: the
  // AAC encoder's one block of look-ahead makes one packet more than blocks read.
  EXPECT_EQ(pipeline->videoSent, frames);
  EXPECT_GE(pipeline->audioSent, blocks);
  EXPECT_LE(pipeline->audioSent, blocks + 1);

  // And the server recorded all of it (it writes what it received after the publisher left).
  auto counts = [&] {
    std::pair<int, int> n{0, 0};
    const auto recordings = server_.recordings();
    // As long as there is not exactly one recording the counts are zero, so the wait below goes on
    // polling instead of failing.
    if (recordings.size() != 1) return n;
    if (const auto probe = kwltest::ffprobe(recordings[0], true)) {
      for (const auto& p : probe->packets) ++(p.codecType == "video" ? n.first : n.second);
    }
    return n;
  };
  const int audioSent = pipeline->audioSent;
  // The first comparison waits while the server is still writing; the one after its stop shows
  // that the finished file holds the same numbers.
  EXPECT_TRUE(kwltest::pumpUntil([&] { return counts() == std::pair{frames, audioSent}; }, std::chrono::seconds(10)));
  server_.stop();
  EXPECT_EQ(counts(), (std::pair{frames, audioSent})) << "video packets, audio packets in the recording";
}

TEST_F(PublishPeer, ReconnectsOnTheNextWriteWithHeadersBeforeTheNextFrame) {
  auto pipeline = makePipeline();
  pipeline->start(server_.url("again"), 160, 120, 15, 200000);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return pipeline->videoSent >= 15; }, std::chrono::seconds(15)));
  // Marks the end of the messages sent while the server was up, so that only later ones are
  // searched for a failure.
  const std::size_t before = pipeline->sentCount();
  server_.stop();
  // Writes now fail and are reported as not done.
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        const auto s = pipeline->sent();
        // One failed send is enough: it shows that the publisher has met the lost connection
        // before the server comes back.
        for (std::size_t i = before; i < s.size(); ++i) {
          if (!s[i].ok) return true;
        }
        return false;
      },
      std::chrono::seconds(15)));
  // Counts up to the outage; fifteen more accepted frames then prove that writing resumed by
  // itself, as the test makes no connect call.
  const int sentWhileDown = pipeline->videoSent;
  ASSERT_TRUE(server_.start()) << server_.errorLog();
  const std::size_t restartAt = pipeline->sentCount();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return pipeline->videoSent >= sentWhileDown + 15; }, std::chrono::seconds(15)));
  pipeline->stop();
  server_.stop();

  // On the wire after the restart: Set Chunk Size, onMetaData, AVC and AAC headers, media.
  const auto sent = pipeline->sent();
  std::size_t i = restartAt;
  while (i < sent.size() && sent[i].type != 1) ++i;
  // i is the Set Chunk Size message that opens the new connection. Behind it must come metadata,
  // two headers and at least one media message, hence i + 4.
  ASSERT_LT(i + 4, sent.size());
  EXPECT_EQ(sent[i + 1].type, 18);
  EXPECT_EQ(sent[i + 2].type, 9);
  EXPECT_EQ(sent[i + 2].head[1], 0x00);
  EXPECT_EQ(sent[i + 3].type, 8);
  EXPECT_EQ(sent[i + 3].head[1], 0x00);
  // From the new connection on no send may fail.
  for (std::size_t j = i; j < sent.size(); ++j) EXPECT_TRUE(sent[j].ok);

  // The second recording opens the same way, and decodes.
  const auto recordings = server_.recordings();
  // The server starts a new file for the second connection, and recordings[1] is the one checked
  // below.
  ASSERT_EQ(recordings.size(), 2u) << server_.errorLog();
  const auto tags = readFlvTags(recordings[1]);
  ASSERT_GE(tags.size(), 4u);  // (the server keeps onMetaData to itself; the wire check above saw it)
  bool videoHeader = false, audioHeader = false;
  // The loop ends at the first media tag, so it judges only the opening of the file. The check
  // behind it covers a file that has no media tag at all.
  for (const auto& t : tags) {
    if (t.type == 9 && t.head.size() == 2 && t.head[1] == 0) {
      videoHeader = true;
    } else if (t.type == 8 && t.head.size() == 2 && t.head[1] == 0) {
      audioHeader = true;
    } else if (t.type == 8 || t.type == 9) {
      EXPECT_TRUE(videoHeader && audioHeader) << "a frame came before both sequence headers";
      break;
    }
  }
  EXPECT_TRUE(videoHeader && audioHeader);
  const auto probe = kwltest::ffprobe(recordings[1]);
  ASSERT_TRUE(probe.has_value());
  ASSERT_NE(probe->stream("video"), nullptr);
  ASSERT_NE(probe->stream("audio"), nullptr);
  int code = 0;
  EXPECT_EQ(kwltest::ffmpegDecodeErrors(recordings[1], &code), "");
}

TEST_F(PublishPeer, ATurnOfTheDeviceKeepsEveryFrameGoing) {
  constexpr int kFps = 15;
  auto pipeline = makePipeline();
  // switchSize hands this pointer to the new encoder, so it has to be set first.
  pipeline->self = pipeline;
  pipeline->start(server_.url("turn"), 320, 240, kFps, 400000);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return pipeline->videoSent >= kFps; }, std::chrono::seconds(15)));
  // Frames accepted before the turn; more may follow until the camera stops, so this is a lower
  // bound for the old size.
  const int before = pipeline->videoSent;
  // The new encoder's first key frame has a new size; the encoder's next one is 2 s on.
  pipeline->switchSize(240, 320, kFps, 400000);
  // Two seconds of frames must be accepted after the turn. If the first key frame of the new size
  // were refused, the frames depending on it would be lost up to the next key frame.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return pipeline->videoSent >= before + 2 * kFps; }, std::chrono::seconds(15)))
      << pipeline->videoSent << " sent, " << pipeline->videoFailed << " refused, " << pipeline->framesCaptured << " captured";
  pipeline->stop();
  pipeline->self.reset();
  server_.stop();
  EXPECT_EQ(pipeline->videoFailed, 0) << "frames refused after the turn";

  // The recording holds both sizes and decodes cleanly.
  const auto recordings = server_.recordings();
  ASSERT_EQ(recordings.size(), 1u) << server_.errorLog();
  int code = 0;
  // Prints the size of each decoded frame on a line of its own, such as 320,240, so the frames of
  // each size can be counted.
  const std::string sizes = kwltest::runCommand(
      "ffprobe -v error -select_streams v -show_entries frame=width,height -of csv=p=0 '" + recordings[0] + "'", &code);
  ASSERT_EQ(code, 0);
  int landscape = 0, portrait = 0;
  std::istringstream lines(sizes);
  for (std::string line; std::getline(lines, line);) {
    // The comparison adds 1 or 0. Only an exact match counts, so a frame of a third size would be
    // in neither sum.
    landscape += line == "320,240";
    portrait += line == "240,320";
  }
  // Both lower bounds allow one frame fewer than was accepted.
  EXPECT_GE(landscape, before - 1);
  EXPECT_GE(portrait, 2 * kFps - 1);
  EXPECT_EQ(kwltest::ffmpegDecodeErrors(recordings[0], &code), "");
  EXPECT_EQ(code, 0);
}

TEST(PublisherConnection, AnAttemptEndsByTheTimeOutAndReleasesThePublisher) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kTimeout = std::chrono::milliseconds(1500);
  for (auto kind : {SilentPeer::Kind::DropsConnectionRequests, SilentPeer::Kind::NeverAnswers}) {
    SilentPeer peer(kind);
    // The publisher functions share one publisher, so each round creates it and closes it again.
    ASSERT_EQ(publisher_create(), 1);
    publisher_inspect([&](FlvRtmpPublisher* p) { p->setConnectTimeout(kTimeout); });
    std::atomic<bool> attempting{false};
    std::atomic<int> result{-1};
    // A plain variable is enough: the thread writes it and the test reads it only after join().
    Clock::duration took{};
    std::thread connecting([&] {
      // Set right before the attempt, so the other caller below starts once the thread is running.
      attempting = true;
      const auto start = Clock::now();
      result = publisher_connect(peer.url().c_str());
      took = Clock::now() - start;
    });
    ASSERT_TRUE(kwltest::pumpUntil([&] { return attempting.load(); }));
    // Another caller waits for the publisher at most as long as the attempt lasts.
    const auto start = Clock::now();
    // This call needs the publisher too and has to wait while the attempt holds it. Only an upper
    // limit is checked for it, because it may also get in before the attempt begins.
    publisher_set_video_params(160, 120, 15, 200000);
    const auto waited = Clock::now() - start;
    connecting.join();
    const int k = static_cast<int>(kind);
    EXPECT_EQ(result, 0) << k;
    // The attempt must last at least 1400 ms, which rules out a connection refused at once, and
    // less than 3500 ms.
    EXPECT_GE(took, kTimeout - std::chrono::milliseconds(100)) << k;
    EXPECT_LT(took, kTimeout + std::chrono::seconds(2)) << k;
    EXPECT_LT(waited, kTimeout + std::chrono::seconds(2)) << k;
    publisher_close();
  }
}

TEST_F(PublishPeer, HeaderStateFollowsParametersAndParameterSets) {
  // Straight through the publisher functions with hand-made units.
  ASSERT_EQ(publisher_create(), 1);
  publisher_set_video_params(160, 120, 15, 200000);
  // No lock is needed: the calls below run on this thread, and what they send is in the list when
  // they return.
  std::vector<Sent> sent;
  publisher_inspect([&](FlvRtmpPublisher* p) {
    p->setSendObserver([&](int type, int, std::uint32_t ts, std::span<const std::uint8_t> body, bool ok) {
      sent.push_back({type, ts, Bytes(body.begin(), body.begin() + std::min<std::size_t>(body.size(), 4)), ok});
    });
  });
  ASSERT_EQ(publisher_connect(server_.url("state").c_str()), 1);
  EXPECT_EQ(publisher_connect(server_.url("other").c_str()), 0);  // connected: kept for the next reconnection
  // One buffer holds both sets, each behind a 4-byte start code: the SPS of five bytes, then the
  // PPS of four.
  const Bytes sets = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x0D, 0x8C, 0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80};
  const Bytes idr = {0, 0, 0, 1, 0x65, 0x88, 0x84};
  const Bytes aac = {0x21, 0x10, 0x04};
  // Lists the types of the messages sent since the given index.
  auto types = [&](std::size_t from) {
    std::vector<int> t;
    for (std::size_t i = from; i < sent.size(); ++i) t.push_back(sent[i].type);
    return t;
  };
  // Time stamp, height, bit rate and frame rate stay the same in all writes, so a new width is the
  // only change of format a step can make.
  auto write = [&](const Bytes& b, int video, int key, int width) {
    return publisher_write_frame(b.data(), static_cast<std::int32_t>(b.size()), video, key, 40, width, 120, 200000, 15);
  };
  // The steps build on each other and must run in this order. For instance, the width going from
  // 160 to 176 empties the stored sets, so that write returns 0 and only metadata (18) goes out;
  // the next frame passes only after new sets. Sets delivered just before a change are used for
  // it: 192 is accepted and sends 18, 9, 8, then the frame. The step to 208 has no newer sets and
  // is refused.
  struct Step {
    const char* what;
    std::function<int()> run;
    int result;
    std::vector<int> wire;
  } steps[] = {
      {"audio before parameter sets: metadata only", [&] { return write(aac, 0, 0, 160); }, 0, {18}},
      {"parameter sets", [&] { publisher_set_sps_pps(sets.data(), static_cast<std::int32_t>(sets.size())); return 1; }, 1, {}},
      {"key frame: header trio, then the frame", [&] { return write(idr, 1, 1, 160); }, 1, {18, 9, 8, 9}},
      {"audio", [&] { return write(aac, 0, 0, 160); }, 1, {8}},
      {"key frame with a new width empties the caches", [&] { return write(idr, 1, 1, 176); }, 0, {18}},
      {"still no sets: metadata again", [&] { return write(aac, 0, 0, 176); }, 0, {18}},
      {"new sets", [&] { publisher_set_sps_pps(sets.data(), static_cast<std::int32_t>(sets.size())); return 1; }, 1, {}},
      {"frame after the sets", [&] { return write(idr, 1, 1, 176); }, 1, {18, 9, 8, 9}},
      {"new video parameters resend the headers", [&] { return publisher_set_video_params(176, 120, 15, 300000); }, 1, {}},
      {"audio after that", [&] { return write(aac, 0, 0, 176); }, 1, {18, 9, 8, 8}},
      {"sets delivered while the caches are full", [&] { publisher_set_sps_pps(sets.data(), static_cast<std::int32_t>(sets.size())); return 1; }, 1, {}},
      {"then a key frame of a new size: it goes out with them", [&] { return write(idr, 1, 1, 192); }, 1, {18, 9, 8, 9}},
      {"a later key frame of yet another size has no sets of its own", [&] { return write(idr, 1, 1, 208); }, 0, {18}},
  };
  // The list's length is taken before each step, so only the messages of that step are compared
  // with its expected types.
  for (const auto& s : steps) {
    const std::size_t from = sent.size();
    EXPECT_EQ(s.run(), s.result) << s.what;
    EXPECT_EQ(types(from), s.wire) << s.what;
  }
  // The video tag carries only the IDR slice behind its length.
  publisher_close();
  server_.stop();
}

}  // namespace
