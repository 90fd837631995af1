// The H.264 and AAC encoders on their stand-ins, and the audio extradata writer.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Json.h"

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/SyntheticMicrophone.h"
#include "streaming/RT_AVPachet.h"
#include "streaming/encoders/AACEncoder.h"
#include "streaming/encoders/H264HwEncoderImpl.h"
#include "streaming/encoders/RTEncoder.h"
#include "tests/streaming/CountingMicrophone.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(H264HwEncoder, RewritesLengthPrefixedUnitsAsAnnexBInPlace) {
  Bytes in = {0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 100};
  in.resize(113, 0x42);
  Bytes out(113);
  ASSERT_EQ(H264HwEncoderImpl::avccToAnnexB(in.data(), in.size(), out.data()), 113u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 13), (Bytes{0, 0, 0, 1, 1, 2, 3, 4, 5, 0, 0, 0, 1}));
  EXPECT_EQ(out[112], 0x42);
  // A length that runs past the end stops the conversion instead of reading beyond it.
  Bytes bad = {0, 0, 0, 2, 9, 9, 0, 0, 1, 0, 7};
  Bytes out2(bad.size());
  EXPECT_EQ(H264HwEncoderImpl::avccToAnnexB(bad.data(), bad.size(), out2.data()), 6u);
}

struct Recorded {
  std::mutex mutex;
  std::vector<std::string> calls;  // "sps" or "key"/"frame"
  std::vector<Bytes> frames;
  Bytes sps, pps;
  std::vector<int> orientations;
};

class RecordingDelegate : public H264HwEncoderImplDelegate {
 public:
  explicit RecordingDelegate(Recorded& r) : r_(r) {}
  void gotSpsPps(const std::uint8_t* sps, std::int32_t spsLength, const std::uint8_t* pps, std::int32_t ppsLength,
                 std::int32_t orientation) override {
    std::lock_guard lock(r_.mutex);
    r_.calls.push_back("sps");
    r_.sps.assign(sps, sps + spsLength);
    r_.pps.assign(pps, pps + ppsLength);
    r_.orientations.push_back(orientation);
  }
  void gotEncodedData(const std::uint8_t* data, std::int32_t size, bool key, std::uint32_t, std::int32_t orientation) override {
    std::lock_guard lock(r_.mutex);
    r_.calls.push_back(key ? "key" : "frame");
    r_.frames.emplace_back(data, data + size);
    r_.orientations.push_back(orientation);
  }

 private:
  Recorded& r_;
};

TEST(H264HwEncoder, DeliversParameterSetsBeforeEachKeyFrameAndAnnexBUnitsWithoutSei) {
  Recorded rec;
  auto delegate = std::make_shared<RecordingDelegate>(rec);
  H264HwEncoderImpl encoder;
  encoder.setDelegate(delegate);
  encoder.setVideoOrientation(1);
  encoder.initEncoder(160, 120, 300000, 30);  // the interval argument is not used: 2 s rules
  ASSERT_TRUE(encoder.hasSession());
  media::SyntheticCamera camera(160, 120, 15);
  for (int i = 0; i < 75; ++i) encoder.encodeSampleBuffer(*camera.sampleAt(i));  // 5 s of media
  encoder.shutdown();
  EXPECT_FALSE(encoder.hasSession());

  std::lock_guard lock(rec.mutex);
  ASSERT_GE(rec.frames.size(), 70u);
  ASSERT_EQ(rec.calls[0], "sps");
  EXPECT_EQ(rec.calls[1], "key");
  EXPECT_EQ(rec.sps.at(0) & 0x1F, 7);
  EXPECT_EQ(rec.sps.at(1), 77);  // Main profile
  EXPECT_EQ(rec.pps.at(0) & 0x1F, 8);
  int sinceKey = 0, maxGap = 0, keys = 0;
  for (std::size_t i = 0; i < rec.calls.size(); ++i) {
    if (rec.calls[i] == "key") {
      EXPECT_EQ(rec.calls[i - 1], "sps") << "key frame " << i << " without its parameter sets first";
      ++keys;
      sinceKey = 0;
    } else if (rec.calls[i] == "frame") {
      maxGap = std::max(maxGap, ++sinceKey);
    }
  }
  EXPECT_GE(keys, 3);
  EXPECT_LE(maxGap, 29);  // key frames at most 2 s (30 frames at 15 fps) apart
  for (int o : rec.orientations) EXPECT_EQ(o, 1);
  for (const auto& f : rec.frames) {
    ASSERT_GE(f.size(), 5u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{0, 0, 0, 1}));
    const int type = f[4] & 0x1F;
    EXPECT_TRUE(type == 1 || type == 5) << "unit type " << type;  // one slice, no SEI, no sets
  }
}

TEST(H264HwEncoder, EachFrameComesOutBeforeTheNextGoesIn) {
  // A frame the encoder keeps until the next one arrives adds a frame time (67 ms at
  // 15 fps) between the camera and the stream.
  Recorded rec;
  auto delegate = std::make_shared<RecordingDelegate>(rec);
  H264HwEncoderImpl encoder;
  encoder.setDelegate(delegate);
  encoder.setFrameRate(15);
  encoder.initEncoder(160, 120, 300000, 30);
  ASSERT_TRUE(encoder.hasSession());
  media::SyntheticCamera camera(160, 120, 15);
  for (std::size_t i = 0; i < 8; ++i) {
    encoder.encodeSampleBuffer(*camera.sampleAt(static_cast<std::int64_t>(i)));
    ASSERT_TRUE(kwltest::pumpUntil([&] {
      std::lock_guard lock(rec.mutex);
      return rec.frames.size() == i + 1;
    })) << "frame " << i << " still inside the encoder";
  }
  encoder.shutdown();
}

// A stream whose connection is gone drops what is still inside the encoder: discard
// ends the session's thread, and nothing reaches the delegate after it, not even frames
// handed in later.
TEST(H264HwEncoder, DiscardEndsTheSessionAndDeliversNothingMore) {
  Recorded rec;
  auto delegate = std::make_shared<RecordingDelegate>(rec);
  H264HwEncoderImpl encoder;
  encoder.setDelegate(delegate);
  encoder.initEncoder(640, 368, 700000, 30);
  ASSERT_TRUE(encoder.hasSession());
  media::SyntheticCamera camera(640, 368, 15);
  for (int i = 0; i < 10; ++i) encoder.encodeSampleBuffer(*camera.sampleAt(i));
  encoder.discard();
  EXPECT_FALSE(encoder.hasSession());
  std::size_t delivered = 0;
  {
    std::lock_guard lock(rec.mutex);
    delivered = rec.frames.size();
  }
  for (int i = 10; i < 15; ++i) encoder.encodeSampleBuffer(*camera.sampleAt(i));
  encoder.shutdown();  // after a discard: nothing left to complete
  std::lock_guard lock(rec.mutex);
  EXPECT_EQ(rec.frames.size(), delivered);
}

// A stream taken up mid-way asks for a key frame: the very next picture is one, with its
// parameter sets, and the 2 s rule carries on from it.
TEST(H264HwEncoder, ForcedKeyFrameIsTheNextPicture) {
  Recorded rec;
  auto delegate = std::make_shared<RecordingDelegate>(rec);
  H264HwEncoderImpl encoder;
  encoder.setDelegate(delegate);
  encoder.initEncoder(160, 120, 300000, 30);
  ASSERT_TRUE(encoder.hasSession());
  media::SyntheticCamera camera(160, 120, 15);
  const std::vector<int> forcedAt = {7, 8, 20};  // mid-way through the natural 30-frame interval
  for (int i = 0; i < 40; ++i) {
    if (std::find(forcedAt.begin(), forcedAt.end(), i) != forcedAt.end()) encoder.forceKeyFrame();
    encoder.encodeSampleBuffer(*camera.sampleAt(i));
  }
  encoder.shutdown();

  std::lock_guard lock(rec.mutex);
  std::vector<int> keys;
  int picture = 0;
  for (std::size_t i = 0; i < rec.calls.size(); ++i) {
    if (rec.calls[i] == "sps") continue;
    if (rec.calls[i] == "key") {
      keys.push_back(picture);
      EXPECT_EQ(rec.calls[i - 1], "sps") << "forced key frame " << picture << " without its parameter sets";
    }
    ++picture;
  }
  EXPECT_EQ(picture, 40);
  // Picture 0 opens the stream; the natural one would have come at 30, 2 s after 0, but
  // comes 2 s after the last forced one instead (past the end).
  EXPECT_EQ(keys, (std::vector<int>{0, 7, 8, 20}));
  for (int k : keys) {
    ASSERT_LT(static_cast<std::size_t>(k), rec.frames.size());
    EXPECT_EQ(rec.frames[k].at(4) & 0x1F, 5) << "picture " << k << " is not an IDR picture";
  }
}

TEST(H264HwEncoder, NoDelegateCallsAfterShutdownAndNoneWithoutSession) {
  Recorded rec;
  auto delegate = std::make_shared<RecordingDelegate>(rec);
  H264HwEncoderImpl encoder;
  encoder.setDelegate(delegate);
  media::SyntheticCamera camera(160, 120, 15);
  encoder.encodeSampleBuffer(*camera.sampleAt(0));  // no session yet: ignored
  encoder.initEncoder(161, 120, 300000, 30);        // odd width: no session, frames ignored
  EXPECT_FALSE(encoder.hasSession());
  encoder.encodeSampleBuffer(*camera.sampleAt(1));
  encoder.initEncoder(160, 120, 300000, 30);
  encoder.shutdown();
  encoder.encodeSampleBuffer(*camera.sampleAt(2));
  std::lock_guard lock(rec.mutex);
  EXPECT_TRUE(rec.calls.empty());
}

class PacketSink : public AACEncoderDelegate {
 public:
  void encodedAudioInPacket(std::shared_ptr<RT_AVPachet> packet, std::uint32_t) override {
    std::lock_guard lock(mutex);
    packets.emplace_back(packet->data(), packet->data() + packet->size());
    mutedAt.push_back(AACEncoder::isMuted());
    packet->releasePayload();
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return packets.size();
  }
  std::mutex mutex;
  std::vector<Bytes> packets;
  std::vector<bool> mutedAt;
};

// Decodes AAC packets; returns the peak sample of each, or an empty list on a decode error.
std::vector<float> decodePeaks(const std::vector<Bytes>& packets, int* rate, int* channels) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = 44100;
  av_channel_layout_default(&ctx->ch_layout, 1);
  const std::uint8_t asc[2] = {0x12, 0x08};
  ctx->extradata = static_cast<std::uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(ctx->extradata, asc, 2);
  ctx->extradata_size = 2;
  std::vector<float> peaks;
  if (avcodec_open2(ctx, codec, nullptr) == 0) {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (const auto& p : packets) {
      av_new_packet(pkt, static_cast<int>(p.size()));
      std::memcpy(pkt->data, p.data(), p.size());
      if (avcodec_send_packet(ctx, pkt) < 0) {
        peaks.clear();
        break;
      }
      av_packet_unref(pkt);
      while (avcodec_receive_frame(ctx, frame) == 0) {
        float peak = 0;
        for (int i = 0; i < frame->nb_samples; ++i) peak = std::max(peak, std::fabs(reinterpret_cast<float*>(frame->data[0])[i]));
        peaks.push_back(peak);
        *rate = frame->sample_rate;
        *channels = frame->ch_layout.nb_channels;
      }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
  }
  avcodec_free_context(&ctx);
  return peaks;
}

// The queue is process-wide: an encoder that a newer one replaced (an older recorder's,
// torn down late) stopping changes nothing, and the newer one's packets keep coming.
TEST(AacEncoder, AReplacedEncoderStoppingLeavesTheCurrentOneRecording) {
  media::Microphone::setCurrent(std::make_shared<media::SyntheticMicrophone>(44100, 440.0, media::MicrophonePacing::Unpaced));
  auto olderSink = std::make_shared<PacketSink>();
  auto older = std::make_shared<AACEncoder>(44100.0f);
  older->setDelegate(olderSink);
  older->start();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return olderSink->count() >= 5; }));
  auto newerSink = std::make_shared<PacketSink>();
  auto newer = std::make_shared<AACEncoder>(44100.0f);
  newer->setDelegate(newerSink);
  newer->start();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return newerSink->count() >= 5; }));
  older->stop();
  EXPECT_TRUE(AACEncoder::isRunning());
  const std::size_t atStop = newerSink->count();
  EXPECT_TRUE(kwltest::pumpUntil([&] { return newerSink->count() >= atStop + 20; }))
      << "the newer encoder's packets stopped with the older one";
  newer->stop();
  EXPECT_FALSE(AACEncoder::isRunning());
  media::Microphone::setCurrent(nullptr);
}

TEST(AacEncoder, DeliversMonoAacPacketsAndMuteGivesValidSilence) {
  media::Microphone::setCurrent(std::make_shared<media::SyntheticMicrophone>(44100, 440.0, media::MicrophonePacing::Unpaced));
  auto sink = std::make_shared<PacketSink>();
  auto encoder = std::make_shared<AACEncoder>(44100.0f);
  encoder->setDelegate(sink);
  encoder->mute(false);
  encoder->start();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return sink->count() >= 20; }));
  encoder->mute(true);
  const std::size_t mutedFrom = sink->count();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return sink->count() >= mutedFrom + 20; }));
  encoder->stop();
  encoder->stop();  // a second stop does nothing
  encoder->mute(false);
  media::Microphone::setCurrent(nullptr);

  std::lock_guard lock(sink->mutex);
  for (const auto& p : sink->packets) {
    EXPECT_GT(p.size(), 0u);
    EXPECT_LE(p.size(), 768u);
  }
  int rate = 0, channels = 0;
  const auto peaks = decodePeaks(sink->packets, &rate, &channels);
  ASSERT_GE(peaks.size(), sink->packets.size() - 2);  // every packet decodes
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(channels, 1);
  EXPECT_GT(peaks[10], 0.1f);  // the tone
  // Muted packets (after the encoder's delay and window overlap) decode to silence.
  std::size_t firstMuted = 0;
  while (firstMuted < sink->mutedAt.size() && !sink->mutedAt[firstMuted]) ++firstMuted;
  for (std::size_t i = firstMuted + 6; i < peaks.size(); ++i) EXPECT_LT(peaks[i], 0.01f) << i << " of " << peaks.size() << " muted from " << firstMuted;
}

// A delegate that holds the queue's thread in its first packet until let go, so that the
// microphone's blocks pile up behind it, as behind an encoder late on a loaded machine.
class HeldSink : public PacketSink {
 public:
  void encodedAudioInPacket(std::shared_ptr<RT_AVPachet> packet, std::uint32_t timestamp) override {
    {
      std::unique_lock lock(gate);
      opened.wait(lock, [&] { return open; });
    }
    PacketSink::encodedAudioInPacket(std::move(packet), timestamp);
  }
  void letGo() {
    {
      std::lock_guard lock(gate);
      open = true;
    }
    opened.notify_all();
  }
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
};

// Every block read from the microphone before a stop comes out as a packet, however far the
// encoder's thread is behind when the stop comes (the encoder's look-ahead makes one more).
TEST(AacEncoder, AStopDeliversEveryBlockReadBeforeItWhenTheEncoderIsBehind) {
  auto microphone = std::make_shared<kwltest::CountingMicrophone>(media::MicrophonePacing::Unpaced);
  media::Microphone::setCurrent(microphone);
  auto sink = std::make_shared<HeldSink>();
  auto encoder = std::make_shared<AACEncoder>(44100.0f);
  encoder->setDelegate(sink);
  encoder->start();
  // The reader fills the queue's tap while the first packet is held.
  EXPECT_TRUE(kwltest::pumpUntil([&] { return microphone->blocks >= 12; }));
  std::thread stopping([&] { encoder->stop(); });
  EXPECT_TRUE(kwltest::pumpUntil([&] { return !AACEncoder::isRunning(); }));
  sink->letGo();
  stopping.join();
  media::Microphone::setCurrent(nullptr);
  const int blocks = microphone->blocks;
  EXPECT_GE(sink->count(), static_cast<std::size_t>(blocks)) << blocks << " blocks read";
  EXPECT_LE(sink->count(), static_cast<std::size_t>(blocks) + 1) << blocks << " blocks read";
}

TEST(AacEncoder, BufferSizeAndErrorTexts) {
  EXPECT_EQ(AACEncoder::bufferSizeFor(44100, 0.03, 0, 0, 1024, 768), 768u);  // 1,323 frames: one packet
  EXPECT_EQ(AACEncoder::bufferSizeFor(44100, 0.03, 2, 2, 1, 0), 2646u);
  EXPECT_EQ(AACEncoder::errorText("AudioQueueNewInput Failed", static_cast<std::int32_t>(0x666D743F)),
            "Error: AudioQueueNewInput Failed ('fmt?')\n");
  EXPECT_EQ(AACEncoder::errorText("AudioQueueStart failed", -50), "Error: AudioQueueStart failed (-50)\n");
}

TEST(RtEncoder, WritesTheMicrophoneSampleAndRemovesTheFile) {
  kwltest::TempDataRoot root;
  const std::string path = foundation::joinPath(foundation::DataRoot::shared().documents(), "audioExtradataFile.mov");
  std::ofstream(path) << "left over from an earlier run";
  nlohmann::json video = {{RT_Video_Width_Key, 320}, {RT_Video_Height_Key, 240},
                          {RT_Video_Average_Bitrate_Key, 500000}, {RT_Video_Max_KeyFrame_Interval_Key, 30},
                          {RT_Video_Profile_Level_Key, "H264_Main_AutoLevel"}};
  nlohmann::json audio = {{RT_Audio_Sample_Rate_Key, 44100.0}, {RT_Audio_Bitrate_Key, 64000}};
  {
    RTEncoder writer("audioExtradataFile.mov", video, audio);
    EXPECT_EQ(writer.path(), path);
    writer.startEncoding();
    media::SyntheticMicrophone mic(44100, 440.0, media::MicrophonePacing::Unpaced);
    std::vector<std::int16_t> pcm(4410);
    mic.read(pcm.data(), pcm.size());
    writer.appendSample(*media::SampleBuffer::audio(pcm, 44100, 1, 5'000'000), true);
    writer.appendSample(*media::SampleBuffer::audio(pcm, 44100, 1, 5'100'000), true);
    std::atomic<bool> done{false};
    writer.finishEncodingWithCompletionHandler([&] { done = true; });
    ASSERT_TRUE(kwltest::pumpUntil([&] { return done.load(); }));
    const auto probe = kwltest::ffprobe(path);
    ASSERT_TRUE(probe.has_value());
    const auto* a = probe->stream("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codecName, "aac");
    EXPECT_EQ(a->sampleRate, 44100);
    EXPECT_EQ(a->channels, 1);
    EXPECT_NEAR(probe->duration, 0.2, 0.06);  // starts at the first sample's time
  }
  EXPECT_FALSE(foundation::fileExists(path));
}

}  // namespace
