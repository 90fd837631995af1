// The file-based H.264 encoder: its access-unit rules without files, reading the decoder
// configuration out of movies made with ffmpeg, and the whole road through the real
// movie writer, read back while the file grows, with the output decoded by ffmpeg.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "streaming/encoders/AVEncoder.h"
#include "streaming/encoders/RTH264Encoder.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class RecordingDelegate : public RTEncoderDelegate {
 public:
  void encoder(RTH264Encoder&, const RTVideoFrame& frame) override {
    std::lock_guard lock(mutex_);
    frames_.push_back(frame);
  }
  void getExtradata(const std::vector<std::uint8_t>& avcC) override {
    std::lock_guard lock(mutex_);
    extradata_.push_back(avcC);
  }
  std::vector<RTVideoFrame> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  std::size_t extradataCount() {
    std::lock_guard lock(mutex_);
    return extradata_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<RTVideoFrame> frames_;
  std::vector<std::vector<std::uint8_t>> extradata_;
};

// avcC with one SPS (67 42 C0 1E) and one PPS (68 CE 3C 80), 4-byte lengths.
const Bytes kAvcC = {0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x04, 0x67, 0x42, 0xC0,
                     0x1E, 0x01, 0x00, 0x04, 0x68, 0xCE, 0x3C, 0x80};

TEST(FileEncoderUnits, ParameterFramesOrphansAndSeiFollowTheRules) {
  kwltest::TempDataRoot root;
  auto encoder = RTH264Encoder::initWithBitrate(400000, 160, 120, "H264_Baseline_AutoLevel", 15);
  // Nothing is encoded: the steps are driven by hand, with a configuration of our own.
  auto delegate = std::make_shared<RecordingDelegate>();
  encoder->setDelegate(delegate);
  encoder->setConfigDataForTesting(kAvcC);
  encoder->setTimescale(1000);
  const Bytes sei{0x06, 0x05, 0x01}, idr{0x65, 0x88, 0x84}, p1{0x41, 0x9A, 0x01}, p2{0x41, 0x9A, 0x02},
      p3{0x41, 0x9A, 0x03};

  encoder->onNewParams();
  EXPECT_EQ(delegate->extradataCount(), 1u);
  encoder->incomingVideoFrames({sei, idr}, -1);
  encoder->incomingVideoFrames({sei, p1}, 0);  // no time value: waits, without its SEI
  encoder->incomingVideoFrames({p2}, 0);
  encoder->incomingVideoFrames({p3}, 299);

  const auto frames = delegate->frames();
  struct Row {
    Bytes data;
    std::int64_t pts;
    bool key;
  } expected[] = {
      {{0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80}, -1, true},
      {{0, 0, 0, 3, 0x65, 0x88, 0x84}, -1, true},
      // Both orphans at last + (299 - last) / 3 = 99, one frame each, then their successor.
      {{0, 0, 0, 3, 0x41, 0x9A, 0x01}, 99, false},
      {{0, 0, 0, 3, 0x41, 0x9A, 0x02}, 99, false},
      {{0, 0, 0, 3, 0x41, 0x9A, 0x03}, 299, false},
  };
  ASSERT_EQ(frames.size(), std::size(expected));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].data, expected[i].data) << "frame " << i;
    EXPECT_EQ(frames[i].pts, RTMediaTime::make(expected[i].pts, 1000)) << "frame " << i;
    EXPECT_EQ(frames[i].isKeyFrame, expected[i].key) << "frame " << i;
  }
}

TEST(FileEncoderUnits, ReadsTheDecoderConfigurationOfTheFirstEnabledTrackOnly) {
  kwltest::TempDataRoot root;
  auto make = [&](const std::string& name, const std::string& arguments) {
    const std::string path = foundation::joinPath(root.path(), name);
    int code = 0;
    const auto out = kwltest::runCommand("ffmpeg -nostdin -v error -y " + arguments + " '" + path + "'", &code, true);
    EXPECT_EQ(code, 0) << out;
    return path;
  };
  const std::string video = "-f lavfi -i testsrc2=size=160x120:rate=5 -frames:v 2 -c:v libx264 -pix_fmt yuv420p";
  struct Row {
    std::string name, arguments;
    bool found;
  } rows[] = {
      {"movie.mov", video, true},
      {"audio-first.mov", "-f lavfi -i sine -f lavfi -i testsrc2=size=160x120:rate=5 -map 0 -map 1 -t 0.4 -c:a aac "
                          "-c:v libx264 -pix_fmt yuv420p", false},  // the first enabled track is not video
      // A disabled MPEG-4 track before an enabled H.264 one: the first is skipped.
      {"second-enabled.mov", "-f lavfi -i testsrc2=size=160x120:rate=5 -frames:v 2 -map 0 -map 0 -c:v:0 mpeg4 "
                             "-c:v:1 libx264 -pix_fmt yuv420p -disposition:v:0 0 -disposition:v:1 default", true},
  };
  for (const auto& r : rows) {
    Bytes avcC;
    int lengthSize = 0;
    EXPECT_EQ(AVEncoder::parseParams(make(r.name, r.arguments), avcC, lengthSize), r.found) << r.name;
    if (r.found) {
      ASSERT_GE(avcC.size(), 7u) << r.name;
      EXPECT_EQ(avcC[0], 1) << r.name;
      EXPECT_EQ(lengthSize, 4) << r.name;
    }
  }
  Bytes avcC;
  int lengthSize = 0;
  EXPECT_FALSE(AVEncoder::parseParams(foundation::joinPath(root.path(), "missing.mov"), avcC, lengthSize));
}

// A moving picture, so that frames differ.
media::SampleBuffer picture(int index, int width, int height, int fps) {
  media::SampleBuffer s;
  s.kind = media::SampleBuffer::Kind::Video;
  s.presentationTimeUs = 1000000 + static_cast<std::int64_t>(index) * 1000000 / fps;
  s.pixelBuffer = std::make_shared<media::PixelBuffer>(width, height);
  auto* p = s.pixelBuffer->baseAddress();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = p + y * s.pixelBuffer->bytesPerRow() + 4 * x;
      px[0] = static_cast<std::uint8_t>(x * 3 + index * 5);
      px[1] = static_cast<std::uint8_t>(y * 2 + index * 7);
      px[2] = static_cast<std::uint8_t>((x ^ y) + index * 11);
      px[3] = 0xFF;
    }
  }
  return s;
}

// The delegate's frames as one Annex-B stream.
Bytes annexB(const std::vector<RTVideoFrame>& frames) {
  Bytes out;
  for (const auto& f : frames) {
    if (f.data.size() >= 4 && f.data[0] == 0 && f.data[1] == 0 && f.data[2] == 0 && f.data[3] == 1 &&
        (f.data[4] & 0x1F) == 7) {
      out.insert(out.end(), f.data.begin(), f.data.end());
      continue;
    }
    for (std::size_t i = 0; i + 4 <= f.data.size();) {
      const std::size_t n = static_cast<std::size_t>(f.data[i]) << 24 | f.data[i + 1] << 16 | f.data[i + 2] << 8 |
                            f.data[i + 3];
      out.insert(out.end(), {0, 0, 0, 1});
      out.insert(out.end(), f.data.begin() + static_cast<long>(i + 4), f.data.begin() + static_cast<long>(i + 4 + n));
      i += 4 + n;
    }
  }
  return out;
}

TEST(FileEncoderMovie, ReadsTheGrowingMovieBackIntoFramesThatDecode) {
  constexpr int kWidth = 320, kHeight = 240, kFps = 15;
  kwltest::TempDataRoot root;
  auto encoder = RTH264Encoder::initWithBitrate(800000, kWidth, kHeight, "H264_Baseline_AutoLevel", kFps);
  auto delegate = std::make_shared<RecordingDelegate>();
  encoder->setDelegate(delegate);
  int index = 0;
  ASSERT_TRUE(encoder->encodeSampleBuffer(picture(index++, kWidth, kHeight, kFps)));
  // Frames before the header file was read are dropped with true.
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    EXPECT_TRUE(encoder->encodeSampleBuffer(picture(index++, kWidth, kHeight, kFps)));
    return delegate->extradataCount() == 1;
  }));
  // Write until frames come back while the file is still being written.
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        EXPECT_TRUE(encoder->encodeSampleBuffer(picture(index++, kWidth, kHeight, kFps)));
        return delegate->frames().size() >= 3;
      },
      std::chrono::seconds(20)));
  EXPECT_EQ(encoder->encoder()->currentFile(), 1);
  const std::size_t whileGrowing = delegate->frames().size();

  // A new bit rate moves output to capture2.mp4; the rest of capture1.mp4 is read and the
  // parameters are sent again.
  encoder->setBitrate(600000);
  for (int i = 0; i < kFps; ++i) ASSERT_TRUE(encoder->encodeSampleBuffer(picture(index++, kWidth, kHeight, kFps)));
  EXPECT_EQ(encoder->encoder()->currentFile(), 2);
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    int parameterFrames = 0;
    for (const auto& f : delegate->frames()) parameterFrames += f.data.size() > 4 && (f.data[4] & 0x1F) == 7;
    return parameterFrames == 2 && !std::filesystem::exists(
                                       foundation::joinPath(foundation::DataRoot::shared().temporary(), "capture1.mp4"));
  }, std::chrono::seconds(20)));
  const auto frames = delegate->frames();
  EXPECT_GT(frames.size(), whileGrowing);

  // What came out: a parameter frame first, key frames carry an IDR, no SEI, times rise.
  ASSERT_GT(frames.size(), 3u);
  EXPECT_EQ(frames[0].pts.value, -1);
  EXPECT_TRUE(frames[0].isKeyFrame);
  EXPECT_EQ((frames[0].data[4] & 0x1F), 7);
  std::int64_t last = -2;
  int pictures = 0;
  for (const auto& f : frames) {
    EXPECT_GE(f.pts.value, last);
    last = f.pts.value;
    if ((f.data[4] & 0x1F) == 7) continue;
    ++pictures;
    bool idr = false;
    for (std::size_t i = 0; i + 4 < f.data.size();) {
      const std::size_t n = static_cast<std::size_t>(f.data[i]) << 24 | f.data[i + 1] << 16 | f.data[i + 2] << 8 |
                            f.data[i + 3];
      ASSERT_LE(i + 4 + n, f.data.size());
      const int type = f.data[i + 4] & 0x1F;
      EXPECT_NE(type, 6) << "SEI reached the delegate";
      idr = idr || type == 5;
      i += 4 + n;
    }
    EXPECT_EQ(idr, f.isKeyFrame);
  }

  const std::string stream = foundation::joinPath(root.path(), "out.264");
  const Bytes bytes = annexB(frames);
  std::ofstream(stream, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  int code = 0;
  EXPECT_EQ(kwltest::ffmpegDecodeErrors(stream, &code), "");
  EXPECT_EQ(code, 0);
  const std::string count = kwltest::runCommand(
      "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames,width,height -of csv=p=0 '" +
          stream + "'",
      &code);
  EXPECT_EQ(count, std::to_string(kWidth) + "," + std::to_string(kHeight) + "," + std::to_string(pictures) + "\n");

  // Output file numbers run on to 5 and start again at 1; finished files are deleted.
  for (int expected : {3, 4, 5, 1}) {
    encoder->setBitrate(600000);  // the same value also moves output on
    ASSERT_TRUE(kwltest::pumpUntil([&] {
      EXPECT_TRUE(encoder->encodeSampleBuffer(picture(index++, kWidth, kHeight, kFps)));
      return encoder->encoder()->currentFile() == expected;
    })) << expected;
  }
  int captures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(foundation::DataRoot::shared().temporary())) {
    captures += entry.path().filename().string().rfind("capture", 0) == 0;
  }
  EXPECT_LE(captures, 2);

  // A header file at another bit rate: the completion says yes, the output file stays.
  const int fileBefore = encoder->encoder()->currentFile();
  std::atomic<int> prepared{-1};
  encoder->prepareExtradataForNewBitrate(300000, [&](bool ok) { prepared = ok ? 1 : 0; });
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    EXPECT_TRUE(encoder->encodeSampleBuffer(picture(index++, kWidth, kHeight, kFps)));
    return prepared != -1;
  }));
  EXPECT_EQ(prepared, 1);
  EXPECT_EQ(encoder->encoder()->currentFile(), fileBefore);
  EXPECT_FALSE(encoder->encoder()->getConfigData().empty());

  // Past the size limit the output moves on, without new parameters.
  const std::size_t parametersBefore = delegate->extradataCount();
  encoder->encoder()->setFileSizeLimit(1);
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    EXPECT_TRUE(encoder->encodeSampleBuffer(picture(index++, kWidth, kHeight, kFps)));
    return encoder->encoder()->currentFile() != fileBefore;
  }));
  EXPECT_EQ(delegate->extradataCount(), parametersBefore);
  encoder->shutdown();
}

}  // namespace
