/*
 * Blurs by running three box averages over the rows and then the columns. boxWidths() picks the
 * widths, boxLine() filters one line into a scratch buffer, and the caller copies it back.
 */
#include "platform/ui/BoxBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ui {

namespace {

// Box widths whose three passes have the variance of a Gaussian of `sigma`.
std::array<int, 3> boxWidths(double sigma) {
  constexpr int n = 3;
  const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = int(std::floor(ideal));
  // Widths must be odd to have a centre pixel. For sigma 2, ideal is 4.12, so wl is 3 and wu 5;
  // mIdeal is 1.5, rounded to 2, giving 3, 3, 5.
  if (wl % 2 == 0) --wl;
  wl = std::max(1, wl);
  const int wu = wl + 2;
  const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
  const int m = int(std::lround(mIdeal));
  std::array<int, 3> out{};
  for (int i = 0; i < n; ++i) out[std::size_t(i)] = i < m ? wl : wu;
  return out;
}

// One box pass along a line of `count` pixels `srcStep` bytes apart in `src`, written to
// contiguous pixels in `dst`.
void boxLine(const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* dst, int count, int radius) {
  const int width = 2 * radius + 1;
  for (int c = 0; c < 4; ++c) {
    // Clamping the index repeats the edge pixel.
    auto at = [&](int i) { return int(src[std::ptrdiff_t(std::clamp(i, 0, count - 1)) * srcStep + c]); };
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += at(i);
    for (int i = 0; i < count; ++i) {
      dst[std::ptrdiff_t(i) * 4 + c] = std::uint8_t((sum + width / 2) / width);
      // The window slides by one pixel, so the cost does not grow with the radius. It still reads
      // source pixels behind i, hence the separate `dst`.
      sum += at(i + radius + 1) - at(i - radius);
    }
  }
}

}  // namespace

void gaussianBlurPixels(std::uint8_t* pixels, int width, int height, int stride, double sigma) {
  // Written as a negation so that a NaN sigma is refused too.
  if (!pixels || width <= 0 || height <= 0 || stride < width * 4 || !(sigma >= 0.5)) return;
  const auto widths = boxWidths(sigma);
  std::vector<std::uint8_t> line(std::size_t(std::max(width, height)) * 4);
  for (int w : widths) {
    const int radius = (w - 1) / 2;
    if (radius <= 0) continue;
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = pixels + std::ptrdiff_t(y) * stride;
      boxLine(row, 4, line.data(), width, radius);
      std::copy(line.begin(), line.begin() + std::ptrdiff_t(width) * 4, row);
    }
    for (int x = 0; x < width; ++x) {
      std::uint8_t* col = pixels + std::ptrdiff_t(x) * 4;
      boxLine(col, stride, line.data(), height, radius);
      for (int y = 0; y < height; ++y) std::copy_n(line.data() + std::ptrdiff_t(y) * 4, 4, col + std::ptrdiff_t(y) * stride);
    }
  }
}

}  // namespace ui
