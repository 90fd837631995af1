// The engine's preview view placement and the image-filter stand-in behind KWLRealTimeFilter.
#include <gtest/gtest.h>

#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "streaming/filterengine/KWLRealTimeFilter.h"
#include "streaming/filterengine/DeviceInfo.h"
#include "streaming/filterengine/KarvoGLKView.h"
#include "streaming/filterengine/KarvoHash.h"

namespace {

// Rows are reached through bytesPerRow, because a buffer's stride may be wider than w * 4.
// Arguments and bytes both run blue, green, red; alpha is fixed at 255.
std::shared_ptr<media::PixelBuffer> uniform(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  auto p = std::make_shared<media::PixelBuffer>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = p->baseAddress() + static_cast<std::size_t>(y) * p->bytesPerRow() + x * 4;
      px[0] = b, px[1] = g, px[2] = r, px[3] = 255;
    }
  }
  return p;
}

// The returned pointer lies inside the buffer, so it holds only as long as p does.
const std::uint8_t* pixel(const media::PixelBuffer& p, int x, int y) {
  return p.baseAddress() + static_cast<std::size_t>(y) * p.bytesPerRow() + x * 4;
}

// Gravity 1 takes the larger scale, max(375/1080, 667/1920) = 0.3474, so the height fits exactly.
// The width becomes 1080 * 0.3474 = 375.19, and centring puts half of the 0.19 excess to the left,
// at x = -0.09.
TEST(KarvoGLKView, FillsTheInitialFrameLikeThePreview) {
  const auto frame = KarvoGLKView::resizedFrame({1080, 1920}, {0, 0, 375, 667}, 1, 0);
  ASSERT_TRUE(frame);
  EXPECT_NEAR(frame->x(), -0.09, 0.01);
  EXPECT_NEAR(frame->y(), 0.0, 0.01);
  EXPECT_NEAR(frame->width(), 375.19, 0.01);
  EXPECT_NEAR(frame->height(), 667.0, 0.01);
}

// The shared getters hand out one object per filter, so an input or value set here stays on it for
// later users. That is why the blur further down gets a new input before its output is read.
TEST(KWLRealTimeFilter, SharedFiltersAndTheirColours) {
  EXPECT_EQ(KWLRealTimeFilter::sharedColorControlFilter(), KWLRealTimeFilter::sharedColorControlFilter());
  EXPECT_DOUBLE_EQ(KWLRealTimeFilter::sharedColorControlFilter()->value("inputBrightness"), 0.2);
  EXPECT_DOUBLE_EQ(KWLRealTimeFilter::sharedGaussianBlurFilter()->value("inputRadius"), 1.0);

  struct Row {
    std::shared_ptr<KWLCoreImageFilter> filter;
    std::array<int, 3> expectedBgr;  // for a mid grey (128, 128, 128)
  };
  const std::vector<Row> rows = {
      {KWLRealTimeFilter::sharedColorControlFilter(), {179, 179, 179}},  // brightness +0.2 = +51
      {KWLRealTimeFilter::sharedFaceBalanceFilter(), {128, 128, 128}},
      {KWLRealTimeFilter::sharedGaussianBlurFilter(), {128, 128, 128}},  // a flat picture stays flat
      {KWLCoreImageFilter::filterWithName("CIColorControls"), {128, 128, 128}},  // defaults change nothing
  };
  for (const auto& r : rows) {
    r.filter->setInputImage(uniform(8, 6, 128, 128, 128));
    const auto out = r.filter->outputImage();
    ASSERT_TRUE(out) << r.filter->name();
    ASSERT_EQ(out->width(), 8);
    // Only the three colour channels are compared, with one step of tolerance for rounding to 8
    // bits.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel(*out, 3, 3)[c], r.expectedBgr[c], 1) << r.filter->name();
  }
  // Saturation 0 leaves the luma in every channel.
  auto grey = KWLCoreImageFilter::filterWithName("CIColorControls");
  // The input is pure red, so the result shows the weight of red alone: about 0.2126 * 255 = 54.
  // Weights that give red 0.299 would come to 76 and fail.
  grey->setValue("inputSaturation", 0);
  grey->setInputImage(uniform(2, 2, 0, 0, 255));
  const auto g = grey->outputImage();
  EXPECT_NEAR(pixel(*g, 0, 0)[0], 54, 1);
  EXPECT_NEAR(pixel(*g, 0, 0)[2], 54, 1);
  // A blur spreads a bright dot to its neighbours and keeps the total light.
  auto dot = uniform(9, 9, 0, 0, 0);
  // Row 4, column 4 is the centre of the 9 x 9 picture, and the + 1 picks the green byte. Four
  // dark pixels on each side leave the blur room to spread without losing light over the edge.
  dot->baseAddress()[static_cast<std::size_t>(4) * dot->bytesPerRow() + 4 * 4 + 1] = 255;
  auto blur = KWLRealTimeFilter::sharedGaussianBlurFilter();
  blur->setInputImage(dot);
  const auto spread = blur->outputImage();
  EXPECT_LT(pixel(*spread, 4, 4)[1], 255);
  EXPECT_GT(pixel(*spread, 5, 4)[1], 10);
  int total = 0;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) total += pixel(*spread, x, y)[1];
  // Each of the 81 pixels is rounded to a whole number, so the sum may drift a little from 255.
  EXPECT_NEAR(total, 255, 6);
  // An unknown name still yields an object that can be called; it is the output that is null.
  EXPECT_FALSE(KWLCoreImageFilter::filterWithName("CINoSuchFilter")->outputImage());
}

// A sample goes through the filter and its picture is wrapped into a new sample that takes its
// three times from the original.
TEST(KWLRealTimeFilter, SamplesInAndOut) {
  media::SampleBuffer sample;
  sample.kind = media::SampleBuffer::Kind::Video;
  sample.pixelBuffer = uniform(16, 8, 10, 20, 30);
  sample.presentationTimeUs = 33'000;
  sample.decodeTimeUs = 32'000;
  sample.durationUs = 33'333;
  // Everything else is already filled in, so the refusal can only come from this flag.
  sample.dataReady = false;
  EXPECT_FALSE(KWLRealTimeFilter::processSampleBuffer(sample));
  sample.dataReady = true;
  const auto image = KWLRealTimeFilter::processSampleBuffer(sample);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 16);
  EXPECT_NE(pixel(*image, 0, 0)[2], 30);  // the instant effect changed it

  const auto out = KWLRealTimeFilter::sampleBufferFromCGImage(*image, sample);
  EXPECT_TRUE(out->dataReady);
  EXPECT_EQ(out->presentationTimeUs, 33'000);
  EXPECT_EQ(out->decodeTimeUs, 32'000);
  EXPECT_EQ(out->durationUs, 33'333);
  ASSERT_TRUE(out->pixelBuffer);
  EXPECT_NE(out->pixelBuffer->baseAddress(), image->baseAddress());  // its own copy
  // Pixel (15, 7) is the last one of the 16 x 8 picture. Reaching it through each buffer's own
  // stride shows that the copy ran to the end of the last row.
  EXPECT_EQ(std::vector<std::uint8_t>(pixel(*out->pixelBuffer, 15, 7), pixel(*out->pixelBuffer, 15, 7) + 4),
            std::vector<std::uint8_t>(pixel(*image, 15, 7), pixel(*image, 15, 7) + 4));
}

}  // namespace

namespace {

// The name is an m followed by the first 16 of the 32 hex digits of the MD5.
TEST(FilterEngineServices, NameHashAndDeviceModels) {
  // MD5("abc") = 900150983cd24fb0...
  EXPECT_EQ(KarvoHash::md5("abc"), "m900150983cd24fb0");
  // The count is taken after md5 has seen "abc", so hashing the same name again must add no entry.
  const auto cached = KarvoHash::cachedCount();
  EXPECT_EQ(KarvoHash::hashName("abc"), "m900150983cd24fb0");
  EXPECT_EQ(KarvoHash::cachedCount(), cached);
  EXPECT_EQ(KarvoHash::hashName(nullptr), "");
  struct Row {
    const char* identifier;
    int model;
  };
  // The model numbers do not follow the order of the identifiers: iPhone7,2 is 4 while iPhone7,1
  // is 5. An identifier outside the table, or an empty one, gives 0.
  for (const Row r : {Row{"iPhone5,2", 1}, Row{"iPhone7,2", 4}, Row{"iPhone7,1", 5}, Row{"iPad4,6", 9},
                      Row{"iPad5,1", 0}, Row{"", 0}}) {
    EXPECT_EQ(DeviceInfo::modelForIdentifier(r.identifier), r.model) << r.identifier;
  }
  EXPECT_EQ(DeviceInfo::getDeviceModel(), 0);  // no phone here
}

}  // namespace
