/*
 * Computes the expected picture one pixel at a time, reading the input through `Picture` and
 * sharing no state between pixels. The green channel is blurred with the weighted taps, and its
 * difference from the blur, sharpened by repeated hard light, becomes a mask. Mask and luminance
 * drive the smoothing, then come the screen, lighten and soft-light blends and a colour matrix.
 * Colours are handled as r, g, b from 0 to 1 and turned back to BGRA bytes at the end.
 */
#include "tests/streaming/BeautyFilterReference.h"

#include <algorithm>
#include <cmath>

namespace beauty_reference {

namespace {

struct Rgb {
  float r, g, b;
};

// Refers to the caller's bytes without copying them, so the vector must outlive it.
struct Picture {
  const std::vector<std::uint8_t>& bytes;
  int width, height;

  float channel(int x, int y, int c) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return bytes[(static_cast<std::size_t>(y) * width + x) * 4 + c] / 255.0f;
  }
  // Linear sampling at texture coordinate (s, t), clamp to edge; c: 0 blue, 1 green, 2 red.
  float sample(float s, float t, int c) const {
    // Pixel centres lie at half steps: with width 4, s = 0.375 gives x = 1, exactly pixel 1. Left
    // of the first centre x is negative, and floor yields -1, which `channel` clamps to 0.
    const float x = s * width - 0.5f, y = t * height - 0.5f;
    const float x0 = std::floor(x), y0 = std::floor(y);
    const float fx = x - x0, fy = y - y0;
    const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
    const float top = channel(ix, iy, c) * (1 - fx) + channel(ix + 1, iy, c) * fx;
    const float bottom = channel(ix, iy + 1, c) * (1 - fx) + channel(ix + 1, iy + 1, c) * fx;
    return top * (1 - fy) + bottom * fy;
  }
};

float hardLight(float x) { return x <= 0.5f ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x); }
float mix(float u, float v, float k) { return u + (v - u) * k; }

struct Tap {
  float u, v, weight;
};
// Offsets in steps and weights. The weights add up to 12 x 1 + 8 x 2 + 4 x 3 = 40; with 22 for the
// centre pixel that makes the divisor 62.
constexpr Tap kTaps[] = {
    {0, -10, 1}, {0, 10, 1}, {-10, 0, 1}, {10, 0, 1}, {5, -8, 1},  {5, 8, 1},  {-5, 8, 1},  {-5, -8, 1},
    {8, -5, 1},  {8, 5, 1},  {-8, 5, 1},  {-8, -5, 1}, {0, -6, 2}, {0, 6, 2},  {6, 0, 2},   {-6, 0, 2},
    {-4, -4, 2}, {-4, 4, 2}, {4, -4, 2},  {4, 4, 2},   {-2, -2, 3}, {-2, 2, 3}, {2, -2, 3}, {2, 2, 3},
};

}  // namespace

std::vector<std::uint8_t> filter(const std::vector<std::uint8_t>& bgra, int width, int height,
                                 std::array<float, 2> s, std::array<float, 4> p) {
  const Picture in{bgra, width, height};
  std::vector<std::uint8_t> out(bgra.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float ts = (x + 0.5f) / width, tt = (y + 0.5f) / height;
      const float C[3] = {in.channel(x, y, 2), in.channel(x, y, 1), in.channel(x, y, 0)};  // r, g, b
      float sum = C[1] * 22;
      for (const Tap& tap : kTaps) sum += tap.weight * in.sample(ts + tap.u * s[0], tt + tap.v * s[1], 1);
      const float blurred = sum / 62;
      float h = C[1] - blurred + 0.5f;
      // 0.5 stays put and other values move towards 0 or 1: 0.6 becomes 0.68 after one round.
      for (int i = 0; i < 5; ++i) h = hardLight(h);
      const float L = 0.299f * C[0] + 0.587f * C[1] + 0.114f * C[2];
      const float a = std::pow(std::max(L, 0.0f), p[0]);
      float R[3];
      for (int c = 0; c < 3; ++c) {
        float S = C[c] + (C[c] - h) * a * 0.1f;
        S = std::clamp(std::pow(std::max(S, 0.0f), p[1]), 0.0f, 1.0f);
        const float screen = 1 - (1 - S) * (1 - C[c]);
        const float lighten = std::max(S, C[c]);
        const float soft = 2 * C[c] * S + C[c] * C[c] - 2 * C[c] * C[c] * S;
        R[c] = mix(C[c], screen, a);
        R[c] = mix(R[c], lighten, a);
        R[c] = mix(R[c], soft, p[2]);
      }
      const float T[3] = {1.1102f * R[0] - 0.0598f * R[1] - 0.061f * R[2],
                          -0.0774f * R[0] + 1.0826f * R[1] - 0.1186f * R[2],
                          -0.0228f * R[0] - 0.0228f * R[1] + 1.1772f * R[2]};
      std::uint8_t* px = &out[(static_cast<std::size_t>(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        // The matrix can leave the range: white gives a blue of 1.1316, hence the clamp before the
        // conversion to a byte.
        const float v = std::clamp(mix(R[c], T[c], p[3]), 0.0f, 1.0f);
        px[2 - c] = static_cast<std::uint8_t>(std::lround(v * 255));
      }
      px[3] = 255;
    }
  }
  return out;
}

}  // namespace beauty_reference
