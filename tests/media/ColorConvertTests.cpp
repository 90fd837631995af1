// The BGRA to I420 conversion against FFmpeg's scaler on the same pictures.
#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <vector>

#include "platform/media/ColorConvert.h"

namespace {

// Converts generated BGRA pictures to I420 with the project's converter and with libswscale, then
// compares the planes byte by byte within small tolerances. Luma is compared over the whole
// picture, chroma only where the picture changes smoothly, because the two sample chroma
// differently. A second test needs no scaler and checks single colours against fixed values,
// including a picture with an odd width and a single row.
struct Planes {
  int w, h;
  std::vector<std::uint8_t> y, u, v;
  // Chroma sizes round up so that a lone last column or row keeps a sample: 33x17 gives 17 * 9 =
  // 153 bytes. Sizing v from u relies on u being declared before v, as members are initialised in
  // declaration order.
  Planes(int width, int height)
      : w(width), h(height), y(width * height), u(((width + 1) / 2) * ((height + 1) / 2)), v(u.size()) {}
};

// A picture with gradients, saturated colours and noise, so rounding and chroma averaging show.
std::vector<std::uint8_t> testPicture(int w, int h, int stride) {
  // Row padding keeps this fill value, so a converter that read beyond the width would pick up
  // bytes that are not part of the picture.
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(stride) * h, 0xEE);
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  std::srand(7);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &bgra[static_cast<std::size_t>(y) * stride + 4 * x];
      // Three bands: with a height of 48, rows 0 to 15 are gradients, 16 to 31 bars and 32 to 47
      // noise. Heights 1 and 2 have no gradient rows.
      if (y < h / 3) {
        // The max keeps a picture one pixel wide from dividing by zero.
        p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1));
        p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1));
        p[2] = static_cast<std::uint8_t>(255 - p[0]);
      } else if (y < 2 * h / 3) {
        // Bars are three pixels wide, so some of their edges fall inside a two-pixel chroma block.
        const int k = (x / 3) % 4;
        p[0] = k == 0 ? 255 : 0, p[1] = k == 1 ? 255 : 0, p[2] = k == 2 ? 255 : (k == 3 ? 255 : 0);
      } else {
        p[0] = std::rand() & 0xFF, p[1] = std::rand() & 0xFF, p[2] = std::rand() & 0xFF;
      }
      p[3] = 0xFF;
    }
  }
  return bgra;
}

Planes viaSwscale(const std::vector<std::uint8_t>& bgra, int w, int h, int stride) {
  Planes out(w, h);
  // Input and output have the same size, so the scaler changes only the pixel format and the
  // chroma resolution.
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P,
                                   SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  const std::uint8_t* src[1] = {bgra.data()};
  const int srcStride[1] = {stride};
  std::uint8_t* dst[3] = {out.y.data(), out.u.data(), out.v.data()};
  const int dstStride[3] = {w, (w + 1) / 2, (w + 1) / 2};
  sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
  sws_freeContext(sws);
  return out;
}

int maxDiff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int d = 0;
  // Expects b to be at least as long as a, which holds for planes made with the same dimensions.
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

TEST(ColorConvert, MatchesTheScalerOnLumaAndFlatChroma) {
  struct Row {
    int w, h, stridePad;
  } rows[] = {{64, 48, 0}, {1280, 720, 0}, {33, 17, 12}, {2, 2, 0}, {1, 1, 4}};
  for (const auto& r : rows) {
    // The stride is in bytes and may exceed the row: width 33 with 12 bytes of padding gives 144.
    const int stride = r.w * 4 + r.stridePad;
    const auto bgra = testPicture(r.w, r.h, stride);
    Planes ours(r.w, r.h);
    media::convertBgraToI420(bgra.data(), stride, r.w, r.h, ours.y.data(), r.w, ours.u.data(), (r.w + 1) / 2,
                             ours.v.data(), (r.w + 1) / 2);
    const Planes ref = viaSwscale(bgra, r.w, r.h, stride);
    EXPECT_LE(maxDiff(ours.y, ref.y), 1) << r.w << "x" << r.h;
    // The scaler point-samples chroma where we average a block; on the gradients both agree closely.
    const int cw = (r.w + 1) / 2;
    int flat = 0;
    // Only chroma rows wholly inside the gradient band: height 48 gives 8 rows, height 17 gives 2.
    // The 2x2 and 1x1 pictures have none, so for them only luma is compared.
    for (int y = 0; y < (r.h / 3) / 2; ++y) {
      for (int x = 0; x < r.w / 2; ++x) {  // the scaler's lone odd column differs; checked below
        flat = std::max(flat, std::abs(int(ours.u[y * cw + x]) - int(ref.u[y * cw + x])));
        flat = std::max(flat, std::abs(int(ours.v[y * cw + x]) - int(ref.v[y * cw + x])));
      }
    }
    EXPECT_LE(flat, 5) << r.w << "x" << r.h;
  }
}

TEST(ColorConvert, KnownColours) {
  // Columns are blue, green, red, then the expected Y, U, V in BT.601 limited range, where black
  // is 16 and white 235.
  struct Row {
    std::uint8_t b, g, r, y, u, v;
  } rows[] = {{0, 0, 0, 16, 128, 128}, {255, 255, 255, 235, 128, 128}, {0, 0, 255, 82, 90, 240},
              {0, 255, 0, 145, 54, 34},  {255, 0, 0, 41, 240, 110}};
  for (const auto& c : rows) {
    std::uint8_t px[16];
    for (int i = 0; i < 4; ++i) px[4 * i] = c.b, px[4 * i + 1] = c.g, px[4 * i + 2] = c.r, px[4 * i + 3] = 255;
    std::uint8_t y[4], u, v;
    media::convertBgraToI420(px, 8, 2, 2, y, 2, &u, 1, &v, 1);
    // The last of the four pixels, so both the row stride and the column step have to be right.
    EXPECT_NEAR(y[3], c.y, 1);
    EXPECT_NEAR(u, c.u, 1);
    EXPECT_NEAR(v, c.v, 1);
    // A lone last column and row take their own colour.
    std::uint8_t odd[12];
    for (int i = 0; i < 3; ++i) odd[4 * i] = c.b, odd[4 * i + 1] = c.g, odd[4 * i + 2] = c.r, odd[4 * i + 3] = 255;
    std::uint8_t oy[3], ou[2], ov[2];
    // Three pixels in one row need two chroma samples. The second covers only the last pixel;
    // averaging in its missing neighbours would read beyond the 12 bytes.
    media::convertBgraToI420(odd, 12, 3, 1, oy, 3, ou, 2, ov, 2);
    EXPECT_NEAR(oy[2], c.y, 1);
    EXPECT_NEAR(ou[1], c.u, 1);
    EXPECT_NEAR(ov[1], c.v, 1);
  }
}

}  // namespace
