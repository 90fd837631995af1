// Crops and turns on frames whose pixels encode their own coordinates: every output pixel
// says which input pixel it came from.
#include <gtest/gtest.h>

#include <functional>

#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "streaming/filters/KWLCMSampleBufferUtil.h"
#include "streaming/filters/KWLPixelBufferUtil.h"

namespace {

// Blue and green: the low bytes of x and y; red: their high bits; alpha 255.
std::shared_ptr<media::PixelBuffer> coordinateFrame(int width, int height) {
  auto p = std::make_shared<media::PixelBuffer>(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are found through bytesPerRow(), not width * 4, because a buffer's rows may be longer
      // than its pixels need.
      std::uint8_t* px = p->baseAddress() + static_cast<std::size_t>(y) * p->bytesPerRow() + x * 4;
      px[0] = static_cast<std::uint8_t>(x & 0xFF);
      px[1] = static_cast<std::uint8_t>(y & 0xFF);
      // The low nibble takes the high bits of x and the high nibble those of y, so coordinates up
      // to 4095 fit. For pixel (639, 479), 639 is 0x27F and 479 is 0x1DF: blue is 0x7F, green 0xDF
      // and red 0x12.
      px[2] = static_cast<std::uint8_t>((x >> 8) | (y >> 8) << 4);
      // Pixel (0,0) has three zero colour bytes, so only its alpha tells it from a canvas pixel
      // that nothing was drawn on.
      px[3] = 255;
    }
  }
  return p;
}

struct Where {
  int x, y;
  bool operator==(const Where&) const = default;
};
// gtest prints a failed comparison through this operator, so a message shows two coordinate pairs
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, Where w) { return os << "(" << w.x << "," << w.y << ")"; }

Where source(const media::PixelBuffer& p, int x, int y) {
  const std::uint8_t* px = p.baseAddress() + static_cast<std::size_t>(y) * p.bytesPerRow() + x * 4;
  // Undoes the packing of coordinateFrame: bytes 0x7F, 0xDF, 0x12 give x = 0x7F + 2 * 256 = 639
  // and y = 0xDF + 1 * 256 = 479. Alpha is not read, so a cleared pixel also decodes as (0,0).
  return {px[0] | (px[2] & 0x0F) << 8, px[1] | (px[2] >> 4) << 8};
}

std::shared_ptr<media::SampleBuffer> frameSample(int width, int height) {
  auto s = media::SampleBuffer::video(coordinateFrame(width, height), 1'000'000);
  // Duration, decode time and the presentation time of 1,000,000 all differ, so a result that
  // mixes them up fails the comparison.
  s->durationUs = 33'333;
  s->decodeTimeUs = 999'000;
  return s;
}

// Checks every pixel of `out` against `expected(x, y)`.
void expectMapping(const media::PixelBuffer& out, const std::function<Where(int, int)>& expected) {
  for (int y = 0; y < out.height(); ++y) {
    // The loops follow the size of `out` itself, so a wrong size has to be caught by the caller. A
    // failed ASSERT leaves only this helper, at the first wrong pixel; the calling test goes on.
    for (int x = 0; x < out.width(); ++x) ASSERT_EQ(source(out, x, y), expected(x, y)) << "output pixel " << x << "," << y;
  }
}

TEST(KWLCMSampleBufferUtilTest, LiveCropCutsAndTurnsByCodeOrientationAndCamera) {
  struct Row {
    const char* name;
    int inW, inH;
    std::int64_t orientation;
    int code;
    bool front;
    int outW, outH;
    // Mapping from output back to input means each output pixel is checked exactly once, with no
    // gaps.
    std::function<Where(int, int)> from;  // output pixel -> input pixel
  };
  // Code 2 keeps 368 of the 480 rows, centred: (480 - 368) / 2 = 56 are cut above and below. In
  // the first row output (0,0) comes from input (639,56), the band's top right corner, which is a
  // counter-clockwise turn. The front camera's portrait starts from (0,423), the bottom left
  // corner, so it turns clockwise. Codes 3 and 4 cut nothing.
  const Row rows[] = {
      // Rows 56-423 of a 640 x 480 frame turned +90 (counter-clockwise).
      {"code 2 portrait rear", 640, 480, 1, 2, false, 368, 640, [](int x, int y) { return Where{639 - y, 56 + x}; }},
      {"code 2 portrait front", 640, 480, 1, 2, true, 368, 640, [](int x, int y) { return Where{y, 56 + 367 - x}; }},
      {"code 2 upside down rear", 640, 480, 2, 2, false, 368, 640, [](int x, int y) { return Where{y, 56 + 367 - x}; }},
      {"code 2 landscape left", 640, 480, 3, 2, false, 640, 368, [](int x, int y) { return Where{x, 56 + y}; }},
      {"code 2 landscape right", 640, 480, 4, 2, true, 640, 368,
       [](int x, int y) { return Where{639 - x, 56 + 367 - y}; }},
      {"code 3 keeps the whole frame", 640, 480, 3, 3, false, 640, 480, [](int x, int y) { return Where{x, y}; }},
      {"code 3 portrait turns it", 640, 480, 1, 3, false, 480, 640, [](int x, int y) { return Where{639 - y, x}; }},
      {"orientation 0: no turn", 640, 480, 0, 2, false, 640, 368, [](int x, int y) { return Where{x, 56 + y}; }},
      {"orientation 5: no turn", 640, 480, 5, 4, true, 640, 480, [](int x, int y) { return Where{x, y}; }},
      {"code 4 on 1280 x 720", 1280, 720, 4, 4, false, 1280, 720,
       [](int x, int y) { return Where{1279 - x, 719 - y}; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto in = frameSample(row.inW, row.inH);
    auto out = KWLCMSampleBufferUtil::cropSampleBufferWithCGImageAndOrientation(*in, row.orientation, row.code, row.front);
    // An ASSERT ends the whole test, so the rows after a failing one are not run; the trace names
    // the row.
    ASSERT_TRUE(out);
    ASSERT_EQ(out->pixelBuffer->width(), row.outW);
    ASSERT_EQ(out->pixelBuffer->height(), row.outH);
    expectMapping(*out->pixelBuffer, row.from);
    EXPECT_EQ(out->presentationTimeUs, in->presentationTimeUs);
    EXPECT_EQ(out->durationUs, in->durationUs);
    EXPECT_EQ(out->decodeTimeUs, in->decodeTimeUs);
    // The result needs a buffer of its own even in the rows that neither cut nor turn, where the
    // input buffer would hold the same pixels.
    EXPECT_NE(out->pixelBuffer, in->pixelBuffer);
    EXPECT_EQ(out->pixelBuffer.use_count(), 1) << "the sample holds the only reference";
  }
}

TEST(KWLCMSampleBufferUtilTest, PortraitCropsAndTheirTurns) {
  auto in = frameSample(480, 640);
  auto crop = KWLCMSampleBufferUtil::cropSampleBufferWithCGImage(*in);
  ASSERT_TRUE(crop);
  ASSERT_EQ(crop->pixelBuffer->width(), 368);
  ASSERT_EQ(crop->pixelBuffer->height(), 640);
  // 368 of 480 columns stay, again centred: 56 + 368 + 56 = 480. The height is untouched.
  expectMapping(*crop->pixelBuffer, [](int x, int y) { return Where{56 + x, y}; });
  EXPECT_EQ(crop->durationUs, 33'333);

  // The turn includes the crop: the 640 x 368 result is the 368-column band laid on its side.
  // Output (0,0) comes from (423,0) for the rear camera, counter-clockwise, and from (56,639) for
  // the front one, clockwise.
  auto rear = KWLCMSampleBufferUtil::rotateSampleBufferWithCGImage(*in, false);
  ASSERT_EQ(rear->pixelBuffer->width(), 640);
  ASSERT_EQ(rear->pixelBuffer->height(), 368);
  expectMapping(*rear->pixelBuffer, [](int x, int y) { return Where{56 + 367 - y, x}; });
  auto front = KWLCMSampleBufferUtil::rotateSampleBufferWithCGImage(*in, true);
  expectMapping(*front->pixelBuffer, [](int x, int y) { return Where{56 + y, 639 - x}; });

  // The row copy: columns 60-419 of the first 640 rows, invalid duration and decode time.
  auto band = KWLCMSampleBufferUtil::cropSampleBuffer(*in);
  ASSERT_TRUE(band);
  ASSERT_EQ(band->pixelBuffer->width(), 360);
  ASSERT_EQ(band->pixelBuffer->height(), 640);
  // This band is narrower than the crop above: 60 + 360 + 60 = 480.
  expectMapping(*band->pixelBuffer, [](int x, int y) { return Where{60 + x, y}; });
  EXPECT_EQ(band->presentationTimeUs, 1'000'000);
  // Only the presentation time survives the row copy, while the crop above kept the duration too.
  EXPECT_FALSE(media::SampleBuffer::isValidTime(band->durationUs));
  EXPECT_FALSE(media::SampleBuffer::isValidTime(band->decodeTimeUs));
}

TEST(KWLCMSampleBufferUtilTest, BadInputGivesNullAndLosesNothing) {
  // Nothing is set on this sample, so it has no picture to crop or turn.
  media::SampleBuffer empty;
  EXPECT_FALSE(KWLCMSampleBufferUtil::cropSampleBufferWithCGImageAndOrientation(empty, 1, 2, false));
  EXPECT_FALSE(KWLCMSampleBufferUtil::cropSampleBufferWithCGImage(empty));
  EXPECT_FALSE(KWLCMSampleBufferUtil::rotateSampleBuffer(empty, 1));
  // Too small for the fixed row copy: refused instead of reading past the rows.
  EXPECT_FALSE(KWLCMSampleBufferUtil::cropSampleBuffer(*frameSample(320, 240)));
  // A crop rectangle wholly outside the frame.
  EXPECT_FALSE(KWLCMSampleBufferUtil::cropSampleBufferWithCGImage(*frameSample(40, 40)));
  // The second argument is a frame rate that divides the frame number, so 0 has no valid time and
  // gives null.
  EXPECT_FALSE(KWLCMSampleBufferUtil::sampleBufferWithPixelBuffer(coordinateFrame(4, 4), 0, 1));
  EXPECT_FALSE(KWLPixelBufferUtil::pixelBufferWithBytes(nullptr, 1920));

  // Copies only between pictures of the same byte size.
  auto sample = frameSample(8, 8);
  media::PixelBuffer other(16, 4), same(8, 8);
  // 16 x 4 is also 64 pixels, yet the update must leave the sample's picture as it was. Pixel
  // (3,5) is a useful probe because it cannot be mistaken for the (0,0) of a cleared pixel.
  KWLCMSampleBufferUtil::updateCMSampleBufferWithPixelBuffer(other, *sample);
  EXPECT_EQ(source(*sample->pixelBuffer, 3, 5), (Where{3, 5}));
  KWLCMSampleBufferUtil::copyCMSampleBufferToPixelBuffer(same, *sample);
  EXPECT_EQ(source(same, 3, 5), (Where{3, 5}));
  // The untouched buffer decodes as (0,0) everywhere, so finding that in the sample proves the
  // update really writes when the sizes match.
  media::PixelBuffer black(8, 8);
  KWLCMSampleBufferUtil::updateCMSampleBufferWithPixelBuffer(black, *sample);
  EXPECT_EQ(source(*sample->pixelBuffer, 3, 5), (Where{0, 0}));
}

TEST(KWLCMSampleBufferUtilTest, QuarterTurnsAndFrameTimes) {
  // Unequal sides make a missing or extra quarter turn show in the size before any pixel is
  // compared.
  auto in = frameSample(6, 4);
  struct Row {
    std::uint32_t degree;
    int w, h;
    std::function<Where(int, int)> from;
  };
  // The number counts counter-clockwise quarter turns: for 1, output (0,0) comes from the top
  // right pixel (5,0); for 3, from the bottom left pixel (0,3). 0x101 has the low byte 1 and acts
  // as 1.
  const Row rows[] = {
      {0, 6, 4, [](int x, int y) { return Where{x, y}; }},
      {1, 4, 6, [](int x, int y) { return Where{5 - y, x}; }},
      {2, 6, 4, [](int x, int y) { return Where{5 - x, 3 - y}; }},
      {3, 4, 6, [](int x, int y) { return Where{y, 3 - x}; }},
      {0x101, 4, 6, [](int x, int y) { return Where{5 - y, x}; }},  // only the low byte counts
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.degree);
    auto out = KWLCMSampleBufferUtil::rotateSampleBuffer(*in, row.degree);
    ASSERT_EQ(out->pixelBuffer->width(), row.w);
    ASSERT_EQ(out->pixelBuffer->height(), row.h);
    expectMapping(*out->pixelBuffer, row.from);
  }
  auto numbered = KWLCMSampleBufferUtil::sampleBufferWithPixelBuffer(coordinateFrame(4, 4), 30, 45);
  // Frame 45 at 30 frames a second lies at 45 / 30 = 1.5 s, and one frame lasts 1,000,000 / 30 =
  // 33,333 microseconds, rounded down.
  EXPECT_EQ(numbered->presentationTimeUs, 1'500'000);
  EXPECT_EQ(numbered->durationUs, 33'333);
  EXPECT_FALSE(media::SampleBuffer::isValidTime(numbered->decodeTimeUs));
}

TEST(KWLPixelBufferUtilTest, ImagesTurnIntoBuffers) {
  const KWLImage image = coordinateFrame(368, 640);
  auto rear = KWLPixelBufferUtil::rotatePixelBufferFromCGImage(image, false);
  ASSERT_EQ(rear->width(), 640);
  ASSERT_EQ(rear->height(), 368);
  // The image already has the cropped size, so there is no offset of 56 here: output (0,0) comes
  // from (367,0).
  expectMapping(*rear, [](int x, int y) { return Where{367 - y, x}; });

  auto copy = KWLPixelBufferUtil::pixelBufferFromCGImage(image);
  expectMapping(*copy, [](int x, int y) { return Where{x, y}; });

  const KWLImage wide = coordinateFrame(8, 4);
  auto front3 = KWLPixelBufferUtil::rotatePixelBufferFromCGImageWithOrienation(wide, 3, true);
  // Orientations 3 and 4 turn in opposite directions on the front camera: 3 starts from the bottom
  // left pixel (0,3), 4 from the top right pixel (7,0).
  expectMapping(*front3, [](int x, int y) { return Where{y, 3 - x}; });
  auto front4 = KWLPixelBufferUtil::rotatePixelBufferFromCGImageWithOrienation(wide, 4, true);
  expectMapping(*front4, [](int x, int y) { return Where{7 - y, x}; });
  // Orientation 1 on the front camera: unturned, on the canvas's bottom-left corner.
  auto front1 = KWLPixelBufferUtil::rotatePixelBufferFromCGImageWithOrienation(wide, 1, true);
  // The canvas has the turned size, 4 x 8, although the 8 x 4 image is drawn unturned. The image
  // fills rows 4-7, and its columns 4-7 fall outside.
  ASSERT_EQ(front1->width(), 4);
  ASSERT_EQ(front1->height(), 8);
  EXPECT_EQ(source(*front1, 0, 4), (Where{0, 0}));
  EXPECT_EQ(source(*front1, 3, 7), (Where{3, 3}));
  // Byte 3 is the alpha of the top left pixel. source() could not show this, since image pixel
  // (0,0) has the same zero colours.
  EXPECT_EQ(front1->baseAddress()[3], 0) << "the uncovered top stays transparent";

  std::vector<std::uint8_t> bytes(480 * 4 * 640, 7);
  // No height is passed: the width follows from the row length, 1920 / 4 = 480, and the height is
  // always 640, so the caller's block must hold 640 full rows.
  auto over = KWLPixelBufferUtil::pixelBufferWithBytes(bytes.data(), 480 * 4);
  ASSERT_EQ(over->width(), 480);
  ASSERT_EQ(over->height(), 640);
  // The buffer points into the vector's memory, so `bytes` has to outlive `over`; being declared
  // first, it is destroyed last.
  EXPECT_EQ(over->baseAddress(), bytes.data()) << "wrapped, not copied";
}

}  // namespace
