// The filter engine drawing on Mesa through EGL without a display, each shader checked
// against a CPU reference of the same arithmetic (float, linear sampling, clamp to edge,
// 8 bits between passes) within a stated tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/gl/GLContext.h"
#include "streaming/filterengine/KarvoRealTimeProcessor.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Linear RGB picture in [0, 1], as the shaders see it.
struct Picture {
  int w = 0, h = 0;
  std::vector<std::array<double, 3>> px;
  const std::array<double, 3>& at(int x, int y) const {
    return px[static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
  }
};

// GL_LINEAR with clamp-to-edge at texture coordinates (u, v).
std::array<double, 3> sample(const Picture& p, double u, double v) {
  const double x = u * p.w - 0.5, y = v * p.h - 0.5;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  std::array<double, 3> out{};
  for (int c = 0; c < 3; ++c) {
    const double top = p.at(x0, y0)[c] * (1 - fx) + p.at(x0 + 1, y0)[c] * fx;
    const double bottom = p.at(x0, y0 + 1)[c] * (1 - fx) + p.at(x0 + 1, y0 + 1)[c] * fx;
    out[c] = top * (1 - fy) + bottom * fy;
  }
  return out;
}

double quantize(double v) { return std::round(std::clamp(v, 0.0, 1.0) * 255.0) / 255.0; }

// One pass of the 5-tap blur into a dw x dh texture.
Picture blurPass(const Picture& src, int dw, int dh, double stepU, double stepV, double invZoom) {
  Picture out{dw, dh, std::vector<std::array<double, 3>>(static_cast<std::size_t>(dw) * dh)};
  const double weights[5] = {0.0625, 0.25, 0.375, 0.25, 0.0625};
  for (int j = 0; j < dh; ++j) {
    for (int i = 0; i < dw; ++i) {
      const double u = ((i + 0.5) / dw - 0.5) * invZoom + 0.5, v = ((j + 0.5) / dh - 0.5) * invZoom + 0.5;
      std::array<double, 3> sum{};
      for (int k = -2; k <= 2; ++k) {
        const auto s = sample(src, u + k * stepU, v + k * stepV);
        for (int c = 0; c < 3; ++c) sum[c] += s[c] * weights[k + 2];
      }
      for (int c = 0; c < 3; ++c) out.px[static_cast<std::size_t>(j) * dw + i][c] = quantize(sum[c]);
    }
  }
  return out;
}

// The pyramid's third level for an input picture (three stages, zoom 1).
Picture thirdLevel(const Picture& in) {
  const int w = in.w, h = in.h;
  const int sizes[3][4] = {{w / 4, h, w / 4, h / 4}, {w / 6, h / 4, w / 6, h / 6}, {w / 8, h / 6, w / 8, h / 8}};
  const double factors[3] = {2, 6, 14};
  Picture level = in;
  for (int k = 0; k < 3; ++k) {
    const double su = factors[k] / w, sv = factors[k] / h;
    const Picture x = blurPass(level, sizes[k][0], sizes[k][1], su, 0, 1.0);
    level = blurPass(x, sizes[k][2], sizes[k][3], 0, sv, 1.0);
  }
  return level;
}

// Blocks of 16 pixels in two colours on slow gradients: edges for the blur to soften.
std::shared_ptr<media::PixelBuffer> blocks(int w, int h) {
  auto p = std::make_shared<media::PixelBuffer>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = p->baseAddress() + static_cast<std::size_t>(y) * p->bytesPerRow() + x * 4;
      const bool bright = ((x / 16) + (y / 16)) % 2 == 0;
      px[0] = static_cast<std::uint8_t>(bright ? 40 + x % 180 : 20);
      px[1] = static_cast<std::uint8_t>(bright ? 220 : 30 + y % 120);
      px[2] = static_cast<std::uint8_t>(bright ? 230 - y % 100 : 90);
      px[3] = 255;
    }
  }
  return p;
}

Picture toPicture(const media::PixelBuffer& p) {
  Picture out{p.width(), p.height(), {}};
  out.px.reserve(static_cast<std::size_t>(p.width()) * p.height());
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      const std::uint8_t* px = p.baseAddress() + static_cast<std::size_t>(y) * p.bytesPerRow() + x * 4;
      out.px.push_back({px[2] / 255.0, px[1] / 255.0, px[0] / 255.0});
    }
  }
  return out;
}

// The largest difference, in 8-bit steps, between the output and the expected picture.
int maxDifference(const media::PixelBuffer& out, const std::function<std::array<double, 3>(int x, int y)>& expected) {
  const Picture got = toPicture(out);
  int worst = 0;
  for (int y = 0; y < got.h; ++y) {
    for (int x = 0; x < got.w; ++x) {
      const auto e = expected(x, y);
      for (int c = 0; c < 3; ++c) {
        worst = std::max(worst, static_cast<int>(std::lround(std::abs(got.at(x, y)[c] - quantize(e[c])) * 255.0)));
      }
    }
  }
  return worst;
}

class FilterEngineRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
    processor = std::make_unique<KarvoRealTimeProcessor>(2, nullptr);
  }

  // Renders one frame on the engine's queue.
  void render(const std::shared_ptr<media::PixelBuffer>& in, media::PixelBuffer& out, bool mirror = false,
              int orientation = 1) {
    media::SampleBuffer sample;
    sample.kind = media::SampleBuffer::Kind::Video;
    sample.pixelBuffer = in;
    processor->queue().sync([&] { processor->effectPixelBuffer(sample, out, mirror, orientation, 0); });
  }

  std::unique_ptr<KarvoRealTimeProcessor> processor;
};

TEST_F(FilterEngineRenderTest, DefaultsCropToTheOutputAndPassPixelsThrough) {
  const auto in = blocks(640, 480);
  const Picture ref = toPicture(*in);
  media::PixelBuffer out(640, 360);
  render(in, out);
  ASSERT_TRUE(processor->lastFrameDrewPostProcess());
  EXPECT_NE(processor->programPostProcess(), 0u);
  EXPECT_EQ(processor->blurLevel(), 0);
  EXPECT_EQ(processor->frameCount(), 1);
  // 60 of 480 lines cut at the top and at the bottom.
  const auto& v = processor->trimmedTextureVertices();
  EXPECT_FLOAT_EQ(v[1], 0.125f);
  EXPECT_FLOAT_EQ(v[7], 0.875f);
  EXPECT_EQ(maxDifference(out, [&](int x, int y) { return ref.at(x, y + 60); }), 0);

  // Nothing changed: no rebuild is pending; a negative beauty and the same style mark nothing.
  processor->setBeauty(-1);
  processor->setStyleFilter(0);
  EXPECT_FALSE(processor->needUpdateLens());
  EXPECT_FALSE(processor->needUpdateStyle());
}

TEST_F(FilterEngineRenderTest, OpenGLES3ProgramsDrawTheSameWhereOffered) {
  processor = std::make_unique<KarvoRealTimeProcessor>(3, nullptr);
  if (!processor->isGLES3()) GTEST_SKIP() << "this context offers OpenGL ES 2 only";
  const auto in = blocks(320, 240);
  const Picture ref = toPicture(*in);
  processor->setStyleFilter(5);
  media::PixelBuffer out(320, 240);
  render(in, out);
  ASSERT_TRUE(processor->lastFrameDrewPostProcess());
  EXPECT_LE(maxDifference(out, [&](int x, int y) {
              const auto c = ref.at(x, y);
              const double l = c[0] * 0.299 + c[1] * 0.587 + c[2] * 0.114;
              return std::array<double, 3>{l, l, l};
            }),
            2);
}

TEST_F(FilterEngineRenderTest, MirrorFlipsThePictureDirectionAndOffset) {
  const auto in = blocks(640, 480);
  const Picture ref = toPicture(*in);
  media::PixelBuffer out(640, 360);
  processor->setTiltOffset({0.3, 0.3});
  render(in, out, true, 3);
  EXPECT_EQ(maxDifference(out, [&](int x, int y) { return ref.at(639 - x, y + 60); }), 0);
  EXPECT_EQ(processor->lastDirectionSent(), 4);
  EXPECT_DOUBLE_EQ(processor->lastOffsetSent().y, 0.7);
}

TEST_F(FilterEngineRenderTest, InputsWiderThan649PixelsGetNoPostProcessPass) {
  struct Row {
    int width;
    bool drawn;
  };
  for (const Row r : {Row{649, true}, Row{650, false}}) {
    const auto in = blocks(r.width, 360);
    media::PixelBuffer out(r.width, 360);
    std::fill_n(out.baseAddress(), out.dataSize(), std::uint8_t{7});
    render(in, out);
    EXPECT_EQ(processor->lastFrameDrewPostProcess(), r.drawn) << r.width;
    if (r.drawn) {
      // Rows of 649 pixels are not 64-byte multiples: the read-back repacks them.
      const Picture ref = toPicture(*in);
      EXPECT_EQ(maxDifference(out, [&](int x, int y) { return ref.at(x, y); }), 0);
    } else {
      EXPECT_EQ(out.baseAddress()[0], 7);
    }
  }
}

TEST_F(FilterEngineRenderTest, StylesMatchTheirCpuReference) {
  const double kTolerance = 2;  // 8-bit steps
  struct Row {
    std::int64_t style;
    std::function<std::array<double, 3>(std::array<double, 3>)> look;
  };
  const std::vector<Row> rows = {
      {4, [](std::array<double, 3> c) -> std::array<double, 3> {
         return {std::clamp(c[0] * 1.10 + 0.02, 0.0, 1.0), std::clamp(c[1] * 1.02, 0.0, 1.0), std::clamp(c[2] * 0.88, 0.0, 1.0)};
       }},
      {5, [](std::array<double, 3> c) -> std::array<double, 3> {
         const double l = c[0] * 0.299 + c[1] * 0.587 + c[2] * 0.114;
         return {l, l, l};
       }},
  };
  const auto in = blocks(320, 240);
  const Picture ref = toPicture(*in);
  for (const auto& r : rows) {
    processor->setStyleFilter(r.style);
    media::PixelBuffer out(320, 240);
    render(in, out);
    ASSERT_TRUE(processor->lastFrameDrewPostProcess());
    EXPECT_LE(maxDifference(out, [&](int x, int y) { return r.look(ref.at(x, y)); }), kTolerance) << r.style;
  }
}

TEST_F(FilterEngineRenderTest, BackgroundBlurLensMatchesItsCpuReference) {
  // Six blur passes and the blend, each with 8-bit storage between: within 4 steps.
  const int kTolerance = 4;
  const auto in = blocks(320, 240);
  const Picture ref = toPicture(*in);
  const Picture level3 = thirdLevel(ref);
  processor->setLensFilter(4);
  media::PixelBuffer out(320, 240);
  render(in, out);
  ASSERT_TRUE(processor->lastFrameDrewPostProcess());
  EXPECT_EQ(processor->blurLevel(), 3);
  const auto expected = [&](int x, int y) {
    const double u = (x + 0.5) / 320, v = (y + 0.5) / 240;
    const double dx = (u - 0.5) * (320.0 / 240.0), dy = v - 0.5;
    const double t = std::clamp((std::sqrt(dx * dx + dy * dy) - 0.15) / 0.3, 0.0, 1.0);
    const double f = t * t * (3 - 2 * t);
    const auto blurred = sample(level3, u, v);
    const auto sharp = ref.at(x, y);
    return std::array<double, 3>{sharp[0] + (blurred[0] - sharp[0]) * f, sharp[1] + (blurred[1] - sharp[1]) * f,
                                 sharp[2] + (blurred[2] - sharp[2]) * f};
  };
  EXPECT_LE(maxDifference(out, expected), kTolerance);
  // The blur shows: near the corners the output is far from the sharp picture, at the centre it is the picture.
  const Picture got = toPicture(out);
  double cornerDifference = 0;
  for (int c = 0; c < 3; ++c) cornerDifference = std::max(cornerDifference, std::abs(got.at(16, 16)[c] - ref.at(16, 16)[c]));
  EXPECT_GT(cornerDifference * 255, 20);
  EXPECT_EQ(maxDifference(out, [&](int x, int y) { return std::abs(x - 160) < 20 && std::abs(y - 120) < 20 ? ref.at(x, y) : got.at(x, y); }), 0);
}

}  // namespace
