// The software encoder's configuration: what x264 is told, the BGRA picture it gets,
// and that encoding does nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
extern "C" {
#include <x264.h>
}

#include "platform/media/SampleBuffer.h"
#include "streaming/encoders/KWLX264Encoder.h"

namespace {

TEST(SoftwareEncoder, ConfiguresX264AndABgraPictureButNeverEncodes) {
  // The limit is inclusive: kMaxDimension is accepted and one more is refused, as are zero and
  // negative sizes. The smallest accepted picture is 1 x 1.
  struct Row {
    std::int32_t width, height, bitrate, keyint;
    bool accepted;
  } rows[] = {
      {640, 368, 800, 30, true},
      {1, 1, 1, 1, true},
      {KWLX264Encoder::kMaxDimension, 16, 500, 60, true},
      {KWLX264Encoder::kMaxDimension + 1, 16, 500, 60, false},
      {0, 480, 500, 60, false},
      {640, -2, 500, 60, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height));
    KWLX264Encoder encoder;
    ASSERT_EQ(encoder.initEncoder(r.width, r.height, r.bitrate, r.keyint), r.accepted);
    // A null handle is expected after accepted and refused calls alike: initEncoder fills in
    // parameters and a picture but opens nothing.
    EXPECT_EQ(encoder.handle(), nullptr);
    if (!r.accepted) {
      EXPECT_EQ(encoder.picture(), nullptr);
      continue;
    }
    const x264_param_t& p = *encoder.param();
    EXPECT_EQ(p.i_width, r.width);
    EXPECT_EQ(p.i_height, r.height);
    EXPECT_EQ(p.i_threads, 1);
    EXPECT_EQ(p.i_keyint_max, r.keyint);
    EXPECT_EQ(p.rc.i_bitrate, r.bitrate) << "passed to x264's kilobit field unchanged";
    EXPECT_EQ(p.b_annexb, 1);
    EXPECT_EQ(p.b_cabac, 0) << "baseline";
    EXPECT_EQ(p.i_bframe, 0) << "baseline / zerolatency";
    ASSERT_NE(encoder.picture(), nullptr);
    const x264_picture_t& pic = *encoder.picture();
    // The mask strips the flag bits that x264 keeps in the same field, leaving the bare colour
    // space.
    EXPECT_EQ(pic.img.i_csp & X264_CSP_MASK, X264_CSP_BGRA);
    ASSERT_NE(pic.img.plane[0], nullptr);
    // Rows are packed with four bytes per pixel, so a width of 640 gives a stride of 2560.
    EXPECT_EQ(pic.img.i_stride[0], 4 * r.width);
    // The last pixel of the picture is there to write.
    std::memset(pic.img.plane[0] + static_cast<std::size_t>(r.height - 1) * pic.img.i_stride[0], 0x7F,
                static_cast<std::size_t>(4 * r.width));

    media::SampleBuffer sample;
    sample.kind = media::SampleBuffer::Kind::Video;
    encoder.encodeSampleBuffer(sample);
    EXPECT_EQ(encoder.handle(), nullptr) << "no encoder is opened";
    // Reads back the 0x7F written to the last row before the encode call; a conversion into the
    // picture would have overwritten it.
    EXPECT_EQ(pic.img.plane[0][static_cast<std::size_t>(r.height - 1) * pic.img.i_stride[0]], 0x7F)
        << "the picture is left alone";
    encoder.shutdown();
    // `pic` refers to the picture that shutdown gives up, so it must not be used from here on.
    EXPECT_EQ(encoder.picture(), nullptr);
    encoder.shutdown();  // twice is harmless
  }
}

}  // namespace
