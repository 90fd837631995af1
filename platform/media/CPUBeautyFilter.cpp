#include "platform/media/CPUBeautyFilter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "platform/media/PixelBuffer.h"

// The row functions are built for AVX2 as well where the compiler can, and the loader picks
// the build the processor runs best.
#if defined(__x86_64__) && defined(__GNUC__)
#define KWL_ALSO_FOR_AVX2 __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define KWL_ALSO_FOR_AVX2
#endif

namespace media {
namespace {

constexpr std::array<CPUBeautyFilter::Tap, 24> kTaps = {{
    {0, -10, 1}, {0, 10, 1}, {-10, 0, 1}, {10, 0, 1}, {5, -8, 1},   {5, 8, 1},   {-5, 8, 1}, {-5, -8, 1},
    {8, -5, 1},  {8, 5, 1},  {-8, 5, 1},  {-8, -5, 1}, {0, -6, 2},  {0, 6, 2},   {6, 0, 2},  {-6, 0, 2},
    {-4, -4, 2}, {-4, 4, 2}, {4, -4, 2},  {4, 4, 2},   {-2, -2, 3}, {-2, 2, 3},  {2, -2, 3}, {2, 2, 3},
}};

// A tap `steps` steps of `step` away on an axis of `size` texels starts at texel `whole`
// from the pixel's own, `fraction` of the way to the next (fractions within 1/10000 of a
// texel are none), as the GL stage's sized program computes it.
std::pair<int, double> split(float steps, float step, int size) {
  const double at = double(steps) * double(step) * double(size);
  double whole = std::floor(at);
  double fraction = at - whole;
  if (fraction < 1e-4) fraction = 0;
  if (fraction > 1 - 1e-4) {
    whole += 1;
    fraction = 0;
  }
  return {static_cast<int>(whole), fraction};
}

static_assert(std::endian::native == std::endian::little, "pixel words assume little-endian memory order");

// x^p for x >= 0 and 0 < p <= 1 as exp2(p log2 x), short series for both (within 3e-4 of
// x^p relative, a tenth of an 8-bit step); no calls, so the loops around it vectorise.
inline float powNonNegative(float x, float p) {
  x = x > 1e-30f ? x : 1e-30f;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const float exponent = static_cast<float>(static_cast<int>(bits >> 23) - 127);
  const float m = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u);  // [1, 2)
  const float t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
  const float log2m = t * (2.88539008f + t2 * (0.961796694f + t2 * 0.577078016f));
  float y = p * (exponent + log2m);
  y = y > -126.0f ? y : -126.0f;
  int whole = static_cast<int>(y);
  whole -= (y < static_cast<float>(whole)) ? 1 : 0;
  const float f = y - static_cast<float>(whole);  // [0, 1)
  const float q =
      1.0f + f * (0.693147181f + f * (0.240226507f + f * (0.0555041087f + f * (0.00961812911f + f * 0.00133335581f))));
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(q) + (static_cast<std::uint32_t>(whole) << 23));
}

inline float hardLight(float x) { return x <= 0.5f ? 2.0f * x * x : 1.0f - 2.0f * (1.0f - x) * (1.0f - x); }

// One channel C through the sharpened-and-powered S, the screen, lighten and soft-light
// blends.
inline float blendChannel(float C, float h, float a, float p2, float p3) {
  float S = C + (C - h) * a * 0.1f;
  S = powNonNegative(S > 0.0f ? S : 0.0f, p2);
  S = S < 1.0f ? S : 1.0f;
  const float screen = 1.0f - (1.0f - S) * (1.0f - C);
  const float lighten = S > C ? S : C;
  const float softLight = 2.0f * C * S + C * C - 2.0f * C * C * S;
  float R = C * (1.0f - a) + screen * a;
  R = R * (1.0f - a) + lighten * a;
  return R * (1.0f - p3) + softLight * p3;
}

// 0..1 (clamped) to 0..255, rounded to nearest.
inline std::uint32_t toByte(float v) {
  v = v > 0.0f ? v : 0.0f;
  v = v < 1.0f ? v : 1.0f;
  return static_cast<std::uint32_t>(static_cast<int>(v * 255.0f + 0.5f));
}

inline std::uint32_t pixelAt(const std::uint8_t* p) {
  std::uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

// Green of `width` pixels, as 0..1.
KWL_ALSO_FOR_AVX2
void greenRow(const std::uint8_t* __restrict bgra, float* __restrict out, int width) {
  for (int x = 0; x < width; ++x) out[x] = static_cast<float>(pixelAt(bgra + 4 * x) >> 8 & 0xFF) * (1.0f / 255.0f);
}

// out[x] = a[x] blended `f` of the way to a[x + 1].
KWL_ALSO_FOR_AVX2
void blendRow(const float* __restrict a, float* __restrict out, int count, float f) {
  for (int x = 0; x < count; ++x) out[x] = a[x] * (1.0f - f) + a[x + 1] * f;
}

KWL_ALSO_FOR_AVX2
void setWeighted(float* __restrict sum, const float* __restrict s0, float w0, int count) {
  for (int x = 0; x < count; ++x) sum[x] = s0[x] * w0;
}

KWL_ALSO_FOR_AVX2
void addWeighted(float* __restrict sum, const float* __restrict s0, float w0, int count) {
  for (int x = 0; x < count; ++x) sum[x] += s0[x] * w0;
}

KWL_ALSO_FOR_AVX2
void addWeighted4(float* __restrict sum, const float* __restrict s0, float w0, const float* __restrict s1, float w1,
                  const float* __restrict s2, float w2, const float* __restrict s3, float w3, int count) {
  for (int x = 0; x < count; ++x) sum[x] += s0[x] * w0 + s1[x] * w1 + s2[x] * w2 + s3[x] * w3;
}

// The program's per-pixel arithmetic after the blur, for one row.
KWL_ALSO_FOR_AVX2
void finishRow(const std::uint8_t* __restrict bgra, const float* __restrict blurred, std::uint8_t* __restrict out,
               int width, float p1, float p2, float p3, float p4) {
  constexpr float kToUnit = 1.0f / 255.0f;
  for (int x = 0; x < width; ++x) {
    const std::uint32_t px = pixelAt(bgra + 4 * x);
    const float cb = static_cast<float>(px & 0xFF) * kToUnit;
    const float cg = static_cast<float>(px >> 8 & 0xFF) * kToUnit;
    const float cr = static_cast<float>(px >> 16 & 0xFF) * kToUnit;

    float h = cg - blurred[x] + 0.5f;
    h = hardLight(h);
    h = hardLight(h);
    h = hardLight(h);
    h = hardLight(h);
    h = hardLight(h);

    const float luma = 0.299f * cr + 0.587f * cg + 0.114f * cb;
    const float a = powNonNegative(luma, p1);

    const float R0 = blendChannel(cr, h, a, p2, p3), R1 = blendChannel(cg, h, a, p2, p3),
                R2 = blendChannel(cb, h, a, p2, p3);
    const float T0 = 1.1102f * R0 - 0.0598f * R1 - 0.061f * R2;
    const float T1 = -0.0774f * R0 + 1.0826f * R1 - 0.1186f * R2;
    const float T2 = -0.0228f * R0 - 0.0228f * R1 + 1.1772f * R2;
    const std::uint32_t word = 0xFF000000u | toByte(R0 * (1.0f - p4) + T0 * p4) << 16 |
                               toByte(R1 * (1.0f - p4) + T1 * p4) << 8 | toByte(R2 * (1.0f - p4) + T2 * p4);
    std::memcpy(out + 4 * x, &word, 4);
  }
}

}  // namespace

const std::array<CPUBeautyFilter::Tap, 24>& CPUBeautyFilter::taps() { return kTaps; }

CPUBeautyFilter::CPUBeautyFilter(std::array<float, 4> params, std::array<float, 2> step)
    : params_(params), step_(step) {}

void CPUBeautyFilter::plan(int width, int height) {
  planWidth_ = width;
  planHeight_ = height;
  fractions_.assign(1, 0.0f);
  std::map<std::tuple<int, int, int>, double> weights;  // (plane, dx, dy) -> weight
  auto planeFor = [&](double fraction) {
    for (std::size_t i = 0; i < fractions_.size(); ++i) {
      if (std::abs(double(fractions_[i]) - fraction) < 1e-6) return static_cast<int>(i);
    }
    fractions_.push_back(static_cast<float>(fraction));
    return static_cast<int>(fractions_.size() - 1);
  };
  weights[{0, 0, 0}] += kCentreWeight;
  for (const Tap& tap : kTaps) {
    const auto [x0, fx] = split(tap.u, step_[0], width);
    const auto [y0, fy] = split(tap.v, step_[1], height);
    const int plane = planeFor(fx);
    weights[{plane, x0, y0}] += tap.weight * (1 - fy);
    if (fy > 0) weights[{plane, x0, y0 + 1}] += tap.weight * fy;
  }
  terms_.clear();
  padLeft_ = padRight_ = padTop_ = padBottom_ = 0;
  for (const auto& [at, weight] : weights) {
    if (weight == 0) continue;
    const auto [plane, dx, dy] = at;
    terms_.push_back({plane, dx, dy, static_cast<float>(weight / double(kWeightSum))});
    padLeft_ = std::max(padLeft_, -dx);
    padRight_ = std::max(padRight_, dx + 1);  // the blend reads one texel further
    padTop_ = std::max(padTop_, -dy);
    padBottom_ = std::max(padBottom_, dy);
  }
  ringRows_ = padTop_ + padBottom_ + 1;
  rowFloats_ = padLeft_ + width + padRight_;
  ring_.assign(fractions_.size() * static_cast<std::size_t>(ringRows_) * static_cast<std::size_t>(rowFloats_), 0.0f);
  greenRow_.assign(static_cast<std::size_t>(rowFloats_) + 1, 0.0f);
  blurRow_.assign(static_cast<std::size_t>(width), 0.0f);
  sources_.assign(terms_.size(), nullptr);
}

void CPUBeautyFilter::buildRow(int sourceRow, const std::uint8_t* input, int inputStride, int width, int height) {
  const int row = std::clamp(sourceRow, 0, height - 1);
  const std::uint8_t* pixels = input + static_cast<std::ptrdiff_t>(row) * inputStride;
  float* green = greenRow_.data();
  greenRow(pixels, green + padLeft_, width);
  std::fill(green, green + padLeft_, green[padLeft_]);
  std::fill(green + padLeft_ + width, green + rowFloats_ + 1, green[padLeft_ + width - 1]);
  const int slot = (sourceRow + padTop_) % ringRows_;
  for (std::size_t plane = 0; plane < fractions_.size(); ++plane) {
    float* out = ring_.data() + (plane * static_cast<std::size_t>(ringRows_) + static_cast<std::size_t>(slot)) *
                                    static_cast<std::size_t>(rowFloats_);
    if (plane == 0) {
      std::memcpy(out, green, static_cast<std::size_t>(rowFloats_) * sizeof(float));
    } else {
      blendRow(green, out, rowFloats_, fractions_[plane]);
    }
  }
}

bool CPUBeautyFilter::filter(const PixelBuffer& input, PixelBuffer& output) {
  if (input.width() != output.width() || input.height() != output.height()) return false;
  return filter(input.baseAddress(), input.bytesPerRow(), output.baseAddress(), output.bytesPerRow(), input.width(),
                input.height());
}

bool CPUBeautyFilter::filter(const std::uint8_t* input, int inputStride, std::uint8_t* output, int outputStride,
                             int width, int height) {
  if (!input || !output || width <= 0 || height <= 0 || inputStride < width * 4 || outputStride < width * 4) {
    return false;
  }
  if (width != planWidth_ || height != planHeight_) plan(width, height);
  for (int s = -padTop_; s < padBottom_; ++s) buildRow(s, input, inputStride, width, height);
  const std::size_t planeFloats = static_cast<std::size_t>(ringRows_) * static_cast<std::size_t>(rowFloats_);
  std::vector<const float*>& sources = sources_;
  for (int y = 0; y < height; ++y) {
    buildRow(y + padBottom_, input, inputStride, width, height);
    for (std::size_t i = 0; i < terms_.size(); ++i) {
      const Term& t = terms_[i];
      const int slot = (y + t.dy + padTop_) % ringRows_;
      sources[i] = ring_.data() + static_cast<std::size_t>(t.plane) * planeFloats +
                   static_cast<std::size_t>(slot) * static_cast<std::size_t>(rowFloats_) +
                   static_cast<std::size_t>(padLeft_ + t.dx);
    }
    float* sum = blurRow_.data();
    setWeighted(sum, sources[0], terms_[0].weight, width);
    std::size_t i = 1;
    for (; i + 4 <= terms_.size(); i += 4) {
      addWeighted4(sum, sources[i], terms_[i].weight, sources[i + 1], terms_[i + 1].weight, sources[i + 2],
                   terms_[i + 2].weight, sources[i + 3], terms_[i + 3].weight, width);
    }
    for (; i < terms_.size(); ++i) addWeighted(sum, sources[i], terms_[i].weight, width);
    finishRow(input + static_cast<std::ptrdiff_t>(y) * inputStride, sum,
              output + static_cast<std::ptrdiff_t>(y) * outputStride, width, params_[0], params_[1], params_[2],
              params_[3]);
  }
  return true;
}

}  // namespace media
