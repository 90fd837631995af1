#include "platform/media/ColorConvert.h"

namespace media {
namespace {

// One row of luma; written so the compiler can vectorise it.
void lumaRow(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, int width) {
  for (int x = 0; x < width; ++x) {
    const int b = src[4 * x], g = src[4 * x + 1], r = src[4 * x + 2];
    dst[x] = static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
  }
}

// One row of chroma from two rows of pixels (the second may be the first again).
void chromaRow(const std::uint8_t* __restrict row0, const std::uint8_t* __restrict row1, std::uint8_t* __restrict u,
               std::uint8_t* __restrict v, int width) {
  const int pairs = width / 2;
  for (int x = 0; x < pairs; ++x) {
    const std::uint8_t* a = row0 + 8 * x;
    const std::uint8_t* c = row1 + 8 * x;
    const int b = a[0] + a[4] + c[0] + c[4];
    const int g = a[1] + a[5] + c[1] + c[5];
    const int r = a[2] + a[6] + c[2] + c[6];
    // Sums of four: the shift takes the average as well (>> 2 + >> 8).
    u[x] = static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
    v[x] = static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
  }
  if (width & 1) {
    const std::uint8_t* a = row0 + 8 * pairs;
    const std::uint8_t* c = row1 + 8 * pairs;
    const int b = 2 * (a[0] + c[0]), g = 2 * (a[1] + c[1]), r = 2 * (a[2] + c[2]);
    u[pairs] = static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
    v[pairs] = static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
  }
}

}  // namespace

void convertBgraToI420(const std::uint8_t* bgra, int bgraStride, int width, int height, std::uint8_t* y, int yStride,
                       std::uint8_t* u, int uStride, std::uint8_t* v, int vStride) {
  if (!bgra || !y || !u || !v || width <= 0 || height <= 0) return;
  for (int row = 0; row < height; row += 2) {
    const std::uint8_t* r0 = bgra + static_cast<std::ptrdiff_t>(row) * bgraStride;
    const std::uint8_t* r1 = row + 1 < height ? r0 + bgraStride : r0;
    lumaRow(r0, y + static_cast<std::ptrdiff_t>(row) * yStride, width);
    if (row + 1 < height) lumaRow(r1, y + static_cast<std::ptrdiff_t>(row + 1) * yStride, width);
    chromaRow(r0, r1, u + static_cast<std::ptrdiff_t>(row / 2) * uStride, v + static_cast<std::ptrdiff_t>(row / 2) * vStride,
              width);
  }
}

}  // namespace media
