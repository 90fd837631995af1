// The beauty filter on the processor against the GL chain on the same frames (the synthetic
// camera's and a portrait-like picture of skin tones), the chain's shape when the filter
// runs on the processor, and how the path is chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/media/CPUBeautyFilter.h"
#include "platform/media/ColorConvert.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/gl/GLContext.h"
#include "platform/media/gl/GPUInput.h"
#include "streaming/filters/KWLBeautyFilterPath.h"
#include "streaming/filters/KWLGPUImageBeautyFilter.h"
#include "streaming/filters/KWLGPUImageChain.h"
#include "streaming/filters/KWLGPUImageRawDataInput.h"
#include "streaming/filters/KWLGPUImageRawDataOutput.h"
#include "streaming/filters/KWLGPUImageVideoOutput.h"
#include "streaming/filters/KWLGPUImageVideoOutputDelegate.h"
#include "tests/support/TestEnvironment.h"

namespace {

using std::chrono::seconds;

// Keeps the frames that the video output delivers. The mutex covers each access to the list, so a
// frame may arrive on one thread while the test counts on another.
class Collector : public KWLGPUImageVideoOutputDelegate {
 public:
  void dataOutput(std::shared_ptr<media::SampleBuffer> sample) override {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(sample));
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }
  // Hands out a shared pointer, so the frame lives on after the lock is released. An index past
  // the end throws std::out_of_range.
  std::shared_ptr<media::SampleBuffer> at(std::size_t i) {
    std::lock_guard lock(mutex_);
    return frames_.at(i);
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<media::SampleBuffer>> frames_;
};

// A portrait-like picture: a shaded face of skin tones (lighter and darker across the
// frame) with fine blemish-like grain, darker eyes and mouth, hair, and a plain background
// with a soft gradient. Deterministic.
void drawSkinPicture(media::PixelBuffer& picture) {
  const int width = picture.width(), height = picture.height();
  // The fixed seed and the fixed order of the noise calls make the grain the same on each run.
  std::uint32_t seed = 12345;
  auto noise = [&seed] {
    // The product wraps modulo 2^32, which is well defined for unsigned integers. Bits 8 to 23 of
    // the result are then scaled to a value from -0.5 to 0.5.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8 & 0xFFFF) / 65535.0f - 0.5f;
  };
  // The centre and radii of the face. They follow the picture size, so the face keeps its place
  // and share of the frame; at 640 x 368 the radii are about 141 and 132 pixels.
  const float cx = width * 0.5f, cy = height * 0.52f, rx = width * 0.22f, ry = height * 0.36f;
  for (int y = 0; y < height; ++y) {
    // Rows are found by bytesPerRow, which may be larger than four bytes times the width.
    std::uint8_t* row = picture.baseAddress() + static_cast<std::ptrdiff_t>(y) * picture.bytesPerRow();
    for (int x = 0; x < width; ++x) {
      // Position relative to the face in units of its radii: d is 0 at the centre and 1 on the
      // outline.
      const float fx = (x - cx) / rx, fy = (y - cy) / ry, d = fx * fx + fy * fy;
      // Skin from fair (left) to deep (right).
      const float t = static_cast<float>(x) / static_cast<float>(width);
      float r = 235 - 110 * t, g = 190 - 105 * t, b = 160 - 95 * t;
      if (d <= 1.0f) {
        // Darkens towards the outline and brightens to the right: 1.0 at the centre, 0.75 at the
        // lowest point of the outline, where d = 1 and fx = 0.
        const float shade = 1.0f - 0.25f * d + 0.1f * fx;
        r *= shade;
        g *= shade;
        b *= shade;
        // One draw of at most 7 levels up or down serves all three channels, so the grain changes
        // brightness far more than hue.
        const float grain = noise() * 14.0f;
        r += grain;
        g += grain * 0.8f;
        b += grain * 0.7f;
        // The inner absolute value folds the face at its middle, so one test covers both eyes, at
        // fx = -0.4 and 0.4.
        const bool eye = std::abs(std::abs(fx) - 0.4f) < 0.14f && std::abs(fy + 0.25f) < 0.06f;
        const bool mouth = std::abs(fx) < 0.3f && std::abs(fy - 0.45f) < 0.04f;
        // The commas make one statement of the three assignments, so the condition governs all of
        // them.
        if (eye) r = 40, g = 30, b = 25;
        if (mouth) r = 170, g = 70, b = 80;
      } else if (d <= 1.35f && fy < 0.2f) {
        r = 60 + noise() * 10, g = 40 + noise() * 8, b = 30;  // hair
      } else {
        r = 90 + 60 * static_cast<float>(y) / height, g = 120, b = 150 - 40 * t;
      }
      std::uint8_t* px = row + 4 * x;
      // Shade and grain work on floats without a limit. Converting a float outside the range of a
      // byte is undefined behaviour, hence the clamp.
      px[0] = static_cast<std::uint8_t>(std::clamp(b, 0.0f, 255.0f));
      px[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0f, 255.0f));
      px[2] = static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
      px[3] = 255;
    }
  }
}

// Peak signal-to-noise ratio in decibels over two planes of equal, non-zero size; `a` sets the
// number of bytes read from both. A difference of 1 in each byte gives a mean square of 1 and
// about 48.1 dB, and 40 dB matches a mean square of about 6.5. Identical planes would divide by
// zero, so they return 99.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    squares += d * d;
  }
  const double mse = squares / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The Y, U and V planes (as the encoder takes them) and the B, G and R channels of a picture.
std::vector<std::vector<std::uint8_t>> planesOf(const media::PixelBuffer& p) {
  // The chroma planes have half the size, rounded up, so an odd last column or row still gets a
  // sample: a width of 5 gives 3.
  const int w = p.width(), h = p.height(), cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<std::vector<std::uint8_t>> planes(6);
  planes[0].resize(static_cast<std::size_t>(w) * h);
  planes[1].resize(static_cast<std::size_t>(cw) * ch);
  planes[2].resize(static_cast<std::size_t>(cw) * ch);
  media::convertBgraToI420(p.baseAddress(), p.bytesPerRow(), w, h, planes[0].data(), w, planes[1].data(), cw,
                           planes[2].data(), cw);
  for (int c = 0; c < 3; ++c) {
    auto& plane = planes[static_cast<std::size_t>(3 + c)];
    plane.reserve(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      // The copies are packed without row padding, so two pictures with different strides can
      // still be compared byte by byte. The order B, G, R follows the bytes of a pixel and must
      // match the name table of the test.
      for (int x = 0; x < w; ++x) plane.push_back(p.baseAddress()[static_cast<std::size_t>(y) * p.bytesPerRow() + 4 * x + c]);
    }
  }
  return planes;
}

class CPUBeautyFilterTest : public ::testing::Test {
 protected:
  // This runs before each test of the fixture, even those that render nothing. The path test at
  // the end does not use the fixture, so it runs on a machine without GL as well.
  void SetUp() override {
    std::string why;
    if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
  }
};

// Within 40 dB per plane of the GL chain's picture (the two differ by rounding and by the
// GL driver's own pow): at the encoder's sizes, on the camera's frames and on skin.
TEST_F(CPUBeautyFilterTest, MatchesTheGlChainWithin40DecibelsPerPlane) {
  enum class Picture { camera, skin };
  struct Case {
    int width, height;
    Picture picture;
    std::int64_t frame;
  };
  const Case cases[] = {
      {640, 368, Picture::camera, 5},  {640, 368, Picture::skin, 0},   {640, 480, Picture::camera, 300},
      {1280, 720, Picture::camera, 17}, {1280, 720, Picture::camera, 901}, {1280, 720, Picture::skin, 0},
  };
  const char* names[] = {"Y", "U", "V", "B", "G", "R"};
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << (row.picture == Picture::skin ? " skin" : " camera")
                                    << " frame " << row.frame);
    const media::GPUSize size{double(row.width), double(row.height)};
    media::PixelBuffer picture(row.width, row.height);
    if (row.picture == Picture::camera) {
      media::SyntheticCamera(row.width, row.height, 30).renderFrame(row.frame, picture);
    } else {
      drawSkinPicture(picture);
    }

    auto input = std::make_shared<KWLGPUImageRawDataInput>(size);
    auto filter = std::make_shared<KWLGPUImageBeautyFilter>();
    auto output = std::make_shared<KWLGPUImageVideoOutput>(size);
    auto collector = std::make_shared<Collector>();
    // The delegate is set before the picture goes in, so the one frame cannot be missed.
    output->setDelegate(collector);
    KWLGPUImageChain chain(input, filter, output, std::make_shared<KWLGPUImageRawDataOutput>(size, true), true);
    chain.addGPUImageTargetsWithFilter();
    input->updateDataFromBytes(picture.baseAddress(), size, picture.bytesPerRow());
    input->processDataForTimestamp(0);
    // The frame is delivered while the main run loop turns, so the test has to drive the loop
    // itself. It stops at the first frame or gives up after 20 seconds, and the assertion keeps
    // the code below from reading an empty list.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return collector->count() >= 1; }, seconds(20)));
    const auto gpu = collector->at(0)->pixelBuffer;
    chain.removeGPUImageTargets();

    // Parameters and step offset come from the GL filter that has just run, so a difference in the
    // pictures cannot come from different settings.
    media::CPUBeautyFilter cpuFilter(filter->params(), filter->singleStepOffset());
    media::PixelBuffer cpu(row.width, row.height);
    ASSERT_TRUE(cpuFilter.filter(picture, cpu));

    const auto gpuPlanes = planesOf(*gpu), cpuPlanes = planesOf(cpu), inPlanes = planesOf(picture);
    // Starts at the value `psnr` gives for identical planes, the highest expected here.
    double lowest = 99;
    for (std::size_t i = 0; i < gpuPlanes.size(); ++i) {
      const double db = psnr(gpuPlanes[i], cpuPlanes[i]);
      lowest = std::min(lowest, db);
      EXPECT_GE(db, 40.0) << names[i];
    }
    std::printf("  %dx%d %s %lld: lowest PSNR of the processor's picture against the GL chain's %.1f dB\n",
                row.width, row.height, row.picture == Picture::skin ? "skin" : "camera frame",
                static_cast<long long>(row.frame), lowest);
    // The filter changed the picture: the comparison is not of two copies of the input.
    EXPECT_LT(psnr(inPlanes[0], gpuPlanes[0]), 40.0);
    // PSNR averages over the plane, so a few badly wrong pixels could still pass 40 dB. This looks
    // for the largest single difference instead.
    int worst = 0;
    for (int y = 0; y < row.height; ++y) {
      // Here x counts bytes, not pixels, so alpha is compared too. The two buffers may have
      // different strides, hence two offsets.
      for (int x = 0; x < row.width * 4; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * cpu.bytesPerRow() + x;
        const std::size_t gpuAt = static_cast<std::size_t>(y) * gpu->bytesPerRow() + x;
        worst = std::max(worst, std::abs(int(cpu.baseAddress()[at]) - int(gpu->baseAddress()[gpuAt])));
      }
    }
    EXPECT_LE(worst, 3) << "largest per-channel difference from the GL chain";
  }
}

TEST_F(CPUBeautyFilterTest, RefusesMismatchedOrEmptyPictures) {
  media::CPUBeautyFilter filter(KWLGPUImageBeautyFilter::paramsForBeautyLevel(4), {1.0f / 240, 1.0f / 320});
  media::PixelBuffer a(64, 48), b(64, 47);
  // A known value in the output shows whether a refused call wrote to it.
  std::fill(b.baseAddress(), b.baseAddress() + b.dataSize(), 7);
  // The heights differ by one row, 48 against 47.
  EXPECT_FALSE(filter.filter(a, b));
  EXPECT_EQ(b.baseAddress()[0], 7) << "the output is left untouched";
  EXPECT_FALSE(filter.filter(a.baseAddress(), a.bytesPerRow(), b.baseAddress(), b.bytesPerRow(), 0, 48));
  // A row of 64 pixels needs 256 bytes, so a stride of 16 is refused.
  EXPECT_FALSE(filter.filter(a.baseAddress(), 16, b.baseAddress(), b.bytesPerRow(), 64, 47));
  // A picture smaller than the blur's reach: every tap clamps to the edge, nothing is read
  // outside the rows (AddressSanitizer watches).
  media::PixelBuffer tiny(3, 2), tinyOut(3, 2);
  std::fill(tiny.baseAddress(), tiny.baseAddress() + tiny.dataSize(), 128);
  // The taps reach ten steps out, while this picture is three pixels wide and two high.
  ASSERT_TRUE(filter.filter(tiny, tinyOut));
  // The input's alpha was 128 as well, so 255 shows that the filter sets alpha and does not copy
  // it.
  EXPECT_EQ(tinyOut.baseAddress()[3], 255) << "alpha";
}

TEST_F(CPUBeautyFilterTest, ProcessorShapeLinksTheInputToThePreviewOnly) {
  const media::GPUSize size{64, 48};
  auto input = std::make_shared<KWLGPUImageRawDataInput>(size);
  auto filter = std::make_shared<KWLGPUImageBeautyFilter>();
  auto output = std::make_shared<KWLGPUImageVideoOutput>(size);
  auto collector = std::make_shared<Collector>();
  output->setDelegate(collector);
  auto preview = std::make_shared<KWLGPUImageRawDataOutput>(size, true);
  KWLGPUImageChain chain(input, filter, output, preview, true, KWLBeautyFilterPath::CPU);
  EXPECT_TRUE(chain.filterRunsOnCPU());
  chain.addGPUImageTargetsWithFilter();
  EXPECT_EQ(chain.shape(), KWLGPUImageChain::Shape::WithFilter);
  // The shape still reads WithFilter, but the GL filter is left out of the links: the input feeds
  // the preview alone and the filter has no targets.
  ASSERT_EQ(input->targets().size(), 1u);
  EXPECT_EQ(input->targets()[0], preview);
  EXPECT_TRUE(filter->targets().empty());
  // The plain shape still hands the camera's picture to the video output.
  chain.addGPUImageTargets();
  EXPECT_EQ(input->targets().size(), 2u);
}

TEST(BeautyFilterPathTest, NamesEnvironmentAndRenderer) {
  struct Row {
    const char* text;
    KWLBeautyFilterPath path;
  };
  // The upper-case row shows that case does not matter there. Text that names no path gives
  // Unknown and not a default.
  for (const Row& row : {Row{"gpu", KWLBeautyFilterPath::GPU}, Row{"CPU", KWLBeautyFilterPath::CPU},
                         Row{"", KWLBeautyFilterPath::Unknown}, Row{"gl", KWLBeautyFilterPath::Unknown}}) {
    EXPECT_EQ(beautyFilterPathNamed(row.text), row.path) << row.text;
  }
  for (const char* name : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer"}) {
    EXPECT_TRUE(media::GLContext::isSoftwareRendererName(name)) << name;
  }
  for (const char* name : {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "AMD Radeon RX 6600 (radeonsi, navi23)", ""}) {
    EXPECT_FALSE(media::GLContext::isSoftwareRendererName(name)) << name;
  }

  // The pointer from getenv may stop being valid once the environment changes, so the text is
  // copied first. Later `before` just tells whether the variable was set.
  const char* before = std::getenv("KWL_BEAUTY_FILTER");
  const std::string saved = before ? before : "";
  // The expected fallback is taken from this machine's renderer, so the test holds with a graphics
  // card and without one.
  const KWLBeautyFilterPath byRenderer =
      media::GLContext::softwareRenderer() ? KWLBeautyFilterPath::CPU : KWLBeautyFilterPath::GPU;
  unsetenv("KWL_BEAUTY_FILTER");
  EXPECT_EQ(chooseBeautyFilterPath(), byRenderer);
  setenv("KWL_BEAUTY_FILTER", "gpu", 1);
  EXPECT_EQ(chooseBeautyFilterPath(), KWLBeautyFilterPath::GPU);
  // The variable still says gpu here, so this shows that the argument takes precedence over the
  // environment.
  EXPECT_EQ(chooseBeautyFilterPath(KWLBeautyFilterPath::CPU), KWLBeautyFilterPath::CPU) << "a request stands";
  setenv("KWL_BEAUTY_FILTER", "cpu", 1);
  EXPECT_EQ(chooseBeautyFilterPath(), KWLBeautyFilterPath::CPU);
  setenv("KWL_BEAUTY_FILTER", "fast", 1);
  EXPECT_EQ(chooseBeautyFilterPath(), byRenderer) << "an unknown value leaves the choice to the renderer";
  // Puts the environment back for later tests in the same process. An unset variable is removed
  // again and not left as an empty one. The checks above are all EXPECTs, so a failed one does not
  // skip this step.
  if (before) {
    setenv("KWL_BEAUTY_FILTER", saved.c_str(), 1);
  } else {
    unsetenv("KWL_BEAUTY_FILTER");
  }
}

}  // namespace
