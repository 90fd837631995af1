// The synthetic camera and microphone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/SyntheticMicrophone.h"

namespace {

TEST(SyntheticCamera, DrawsAReadableFrameNumberAndAMovingPicture) {
  struct Row {
    int width, height, fps;
  } rows[] = {{1280, 720, 30}, {640, 368, 15}, {160, 120, 15}};
  for (const auto& r : rows) {
    media::SyntheticCamera camera(r.width, r.height, r.fps);
    for (std::int64_t index : {0, 7, 12345, 99999999}) {
      auto sample = camera.sampleAt(index);
      ASSERT_EQ(sample->kind, media::SampleBuffer::Kind::Video);
      EXPECT_EQ(sample->presentationTimeUs, index * 1'000'000 / r.fps);
      EXPECT_EQ(sample->pixelBuffer->width(), r.width);
      EXPECT_EQ(media::SyntheticCamera::readFrameNumber(*sample->pixelBuffer), index) << r.width;
    }
    media::PixelBuffer a(r.width, r.height), b(r.width, r.height);
    camera.renderFrame(1, a);
    camera.renderFrame(2, b);
    EXPECT_NE(std::vector<std::uint8_t>(a.baseAddress(), a.baseAddress() + a.bytesPerRow() * r.height),
              std::vector<std::uint8_t>(b.baseAddress(), b.baseAddress() + b.bytesPerRow() * r.height));
  }
}

TEST(SyntheticCamera, SceneTurnLaysTheUprightPictureAcrossTheFrame) {
  for (const int turn : {90, -90}) {
    media::SyntheticCamera camera(640, 480, 30, [turn] { return turn; });
    auto sample = camera.sampleAt(4321);
    const media::PixelBuffer& across = *sample->pixelBuffer;
    ASSERT_EQ(across.width(), 640);
    ASSERT_EQ(across.height(), 480);
    EXPECT_EQ(media::SyntheticCamera::readFrameNumber(across), -1) << "the digits lie across the frame";
    // Turned back the other way, the picture stands upright at 480 x 640.
    media::PixelBuffer upright(480, 640);
    for (int y = 0; y < 640; ++y) {
      for (int x = 0; x < 480; ++x) {
        const int ax = turn == 90 ? 639 - y : y;
        const int ay = turn == 90 ? x : 479 - x;
        std::memcpy(upright.baseAddress() + y * upright.bytesPerRow() + x * 4,
                    across.baseAddress() + ay * across.bytesPerRow() + ax * 4, 4);
      }
    }
    EXPECT_EQ(media::SyntheticCamera::readFrameNumber(upright), 4321) << turn;
  }
}

TEST(SyntheticMicrophone, GivesAContinuousTone) {
  media::SyntheticMicrophone mic(44100, 441.0, media::MicrophonePacing::Unpaced);
  std::vector<std::int16_t> first(100), second(100);
  ASSERT_TRUE(mic.read(first.data(), first.size()));
  ASSERT_TRUE(mic.read(second.data(), second.size()));
  // 441 Hz at 44.1 kHz repeats every 100 samples.
  for (std::size_t i = 0; i < 100; ++i) EXPECT_NEAR(first[i], second[i], 1);
  EXPECT_EQ(first[0], 0);
  EXPECT_NEAR(first[25], 8000, 1);
  EXPECT_EQ(mic.samplesDelivered(), 200);
}

}  // namespace
