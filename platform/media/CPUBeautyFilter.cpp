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


static_assert(std::endian::native == std::endian::little, "pixel words assume little-endian memory order");

// x^p for x >= 0 and 0 < p <= 1 as exp2(p log2 x): log2 of the mantissa by a degree-4
// polynomial about 1.5 (within 1.2e-4), exp2 of the fraction left after rounding by a
// degree-3 one (within 8.1e-5), so x^p within 1.5e-4 relative, a twenty-fifth of an
// 8-bit step at full scale. No division and no calls, so the loops around it vectorise.
inline float powNonNegative(float x, float p) {
  x = x > 1e-30f ? x : 1e-30f;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const float exponent = static_cast<float>(static_cast<int>(bits >> 23) - 127);
  const float t = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u) - 1.5f;  // mantissa in [1, 2), less 1.5
  const float log2m = 0.584962501f + t * (0.960973987f + t * (-0.320139477f + t * (0.155388125f + t * -0.0784406762f)));
  float y = p * (exponent + log2m);
  y = y > -125.0f ? y : -125.0f;
  const float whole = (y + 12582912.0f) - 12582912.0f;  // y rounded to the nearest whole number
  const float f = y - whole;                             // [-0.5, 0.5]
  const float q = 0.999924557f + f * (0.693136734f + f * (0.242639479f + f * 0.0558382829f));
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(q) +
                              (static_cast<std::uint32_t>(static_cast<int>(whole)) << 23));
}

inline float hardLight(float x) { return x <= 0.5f ? 2.0f * x * x : 1.0f - 2.0f * (1.0f - x) * (1.0f - x); }

// One channel C through the sharpened-and-powered S, the screen, lighten and soft-light
// blends, the program's mix() steps written out: with k = a / 10,
//   S = clamp((C + (C - h) k)^p2, 0, 1)
//   mix(C, screen, a) = C + a (S + C - S C - C) = C + a S (1 - C)
//   softLight = 2 C S + C^2 - 2 C^2 S = C (C + 2 S (1 - C)).
inline float blendChannel(float C, float h, float a, float k, float p2, float p3) {
  float S = C + (C - h) * k;
  S = powNonNegative(S > 0.0f ? S : 0.0f, p2);
  S = S < 1.0f ? S : 1.0f;
  const float sOfRest = S * (1.0f - C);
  const float lighten = S > C ? S : C;
  const float softLight = C * (C + 2.0f * sOfRest);
  float R = C + a * sOfRest;
  R = R + (lighten - R) * a;
  return R + (softLight - R) * p3;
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

    const float k = a * 0.1f;
    const float R0 = blendChannel(cr, h, a, k, p2, p3), R1 = blendChannel(cg, h, a, k, p2, p3),
                R2 = blendChannel(cb, h, a, k, p2, p3);
    const float T0 = 1.1102f * R0 - 0.0598f * R1 - 0.061f * R2;
    const float T1 = -0.0774f * R0 + 1.0826f * R1 - 0.1186f * R2;
    const float T2 = -0.0228f * R0 - 0.0228f * R1 + 1.1772f * R2;
    const std::uint32_t word = 0xFF000000u | toByte(R0 * (1.0f - p4) + T0 * p4) << 16 |
                               toByte(R1 * (1.0f - p4) + T1 * p4) << 8 | toByte(R2 * (1.0f - p4) + T2 * p4);
    std::memcpy(out + 4 * x, &word, 4);
  }
}

}  // namespace

std::pair<int, double> CPUBeautyFilter::tapOffset(float steps, float step, int size) {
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
    const auto [x0, fx] = tapOffset(tap.u, step_[0], width);
    const auto [y0, fy] = tapOffset(tap.v, step_[1], height);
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
  // The frame goes in strips narrow enough that the ring (every plane's rows a pixel's blur
  // reaches) stays within a core's second-level cache: the blur reads each texel of it
  // dozens of times.
  constexpr std::size_t kRingFloats = 512 * 1024 / sizeof(float);
  const int perColumn = static_cast<int>(fractions_.size()) * ringRows_;
  int strip = static_cast<int>(kRingFloats) / perColumn - padLeft_ - padRight_;
  strip = std::max(64, strip / 16 * 16);
  stripWidth_ = std::min(strip, width);
  rowFloats_ = padLeft_ + stripWidth_ + padRight_;
  ring_.assign(fractions_.size() * static_cast<std::size_t>(ringRows_) * static_cast<std::size_t>(rowFloats_), 0.0f);
  blurRow_.assign(static_cast<std::size_t>(stripWidth_), 0.0f);
  sources_.assign(terms_.size(), nullptr);
}

float* CPUBeautyFilter::ringRow(std::size_t plane, int sourceRow) {
  const int slot = (sourceRow + padTop_) % ringRows_;
  return ring_.data() + (plane * static_cast<std::size_t>(ringRows_) + static_cast<std::size_t>(slot)) *
                            static_cast<std::size_t>(rowFloats_);
}

void CPUBeautyFilter::buildRow(int sourceRow, int x0, const std::uint8_t* input, int inputStride, int width,
                               int height) {
  const std::uint8_t* pixels = input + static_cast<std::ptrdiff_t>(std::clamp(sourceRow, 0, height - 1)) * inputStride;
  // Plane 0 is the green channel itself: its row starts at image column `first`, and
  // columns outside the picture repeat the edge.
  float* green = ringRow(0, sourceRow);
  const int first = x0 - padLeft_;
  const int lo = std::max(first, 0), hi = std::min(first + rowFloats_, width);
  greenRow(pixels + 4 * static_cast<std::ptrdiff_t>(lo), green + (lo - first), hi - lo);
  std::fill(green, green + (lo - first), green[lo - first]);
  std::fill(green + (hi - first), green + rowFloats_, green[hi - first - 1]);
  // The blend of the last column would read past the row; no term reads it.
  for (std::size_t plane = 1; plane < fractions_.size(); ++plane) {
    blendRow(green, ringRow(plane, sourceRow), rowFloats_ - 1, fractions_[plane]);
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
  for (int x0 = 0; x0 < width; x0 += stripWidth_) {
    const int strip = std::min(stripWidth_, width - x0);
    for (int s = -padTop_; s < padBottom_; ++s) buildRow(s, x0, input, inputStride, width, height);
    for (int y = 0; y < height; ++y) {
      buildRow(y + padBottom_, x0, input, inputStride, width, height);
      for (std::size_t i = 0; i < terms_.size(); ++i) {
        const Term& t = terms_[i];
        sources_[i] = ringRow(static_cast<std::size_t>(t.plane), y + t.dy) + padLeft_ + t.dx;
      }
      float* sum = blurRow_.data();
      setWeighted(sum, sources_[0], terms_[0].weight, strip);
      std::size_t i = 1;
      for (; i + 4 <= terms_.size(); i += 4) {
        addWeighted4(sum, sources_[i], terms_[i].weight, sources_[i + 1], terms_[i + 1].weight, sources_[i + 2],
                     terms_[i + 2].weight, sources_[i + 3], terms_[i + 3].weight, strip);
      }
      for (; i < terms_.size(); ++i) addWeighted(sum, sources_[i], terms_[i].weight, strip);
      const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(x0);
      finishRow(input + static_cast<std::ptrdiff_t>(y) * inputStride + at, sum,
                output + static_cast<std::ptrdiff_t>(y) * outputStride + at, strip, params_[0], params_[1], params_[2],
                params_[3]);
    }
  }
  return true;
}

}  // namespace media
