/*
 * Blurs an image in three stages: the pixels are unpacked into premultiplied float channels,
 * smoothed by a horizontal and then a vertical pass, and packed back into straight RGBA bytes. Two
 * equally large buffers take turns as source and target, so the result ends up in the buffer it
 * started from. The work is done on local data, and the source image is only read.
 */
#include "app/ui/KWLCoreImageContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/ui/Image.h"

std::shared_ptr<const ui::Image> KWLCoreImageContext::gaussianBlur(const std::shared_ptr<const ui::Image>& image,
                                                                    int radiusPixels) const {
  // A null image gives null, while an image without pixels is handed back itself, since there is
  // nothing to filter.
  if (!image) return nullptr;
  const int w = image->pixelWidth(), h = image->pixelHeight();
  if (w <= 0 || h <= 0) return image;
  // Premultiplied floats, RGBA.
  std::vector<float> a(static_cast<std::size_t>(w) * h * 4), b(a.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = image->pixelAt(x, y);
      // Alpha sits in the lowest byte and red in the highest. Half-transparent pure red,
      // 0xFF000080, has alpha 128/255 = 0.502 and is stored as (0.502, 0, 0, 0.502).
      const float alpha = (p & 0xFF) / 255.0f;
      float* o = &a[(static_cast<std::size_t>(y) * w + x) * 4];
      o[0] = ((p >> 24) & 0xFF) / 255.0f * alpha;
      o[1] = ((p >> 16) & 0xFF) / 255.0f * alpha;
      o[2] = ((p >> 8) & 0xFF) / 255.0f * alpha;
      o[3] = alpha;
    }
  }
  const int r = std::max(0, radiusPixels);
  if (r >= 1) {
    const double sigma = r / 2.0;
    std::vector<float> kernel(2 * r + 1);
    double sum = 0;
    // Index i + r moves the offsets -r...r to 0...2r. For r = 2 sigma is 1 and the raw weights are
    // 0.135, 0.607, 1, 0.607, 0.135, with a sum of about 2.484.
    for (int i = -r; i <= r; ++i) sum += kernel[i + r] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    // Dividing by the sum makes the weights add up to 1, so a flat area keeps its brightness; for
    // r = 2 the middle weight becomes about 0.403.
    for (auto& k : kernel) k = static_cast<float>(k / sum);
    // Two passes; edges repeat the border pixel.
    auto pass = [&](const std::vector<float>& in, std::vector<float>& out, bool horizontal) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          float acc[4] = {0, 0, 0, 0};
          for (int i = -r; i <= r; ++i) {
            const int sx = horizontal ? std::clamp(x + i, 0, w - 1) : x;
            const int sy = horizontal ? y : std::clamp(y + i, 0, h - 1);
            const float* s = &in[(static_cast<std::size_t>(sy) * w + sx) * 4];
            const float k = kernel[i + r];
            for (int c = 0; c < 4; ++c) acc[c] += s[c] * k;
          }
          std::copy(acc, acc + 4, &out[(static_cast<std::size_t>(y) * w + x) * 4]);
        }
      }
    };
    // The passes need separate buffers because each output pixel reads neighbours that must still
    // be unfiltered in that direction. The second pass writes back to `a`, which is what the
    // packing below reads, blurred or not.
    pass(a, b, true);
    pass(b, a, false);
  }
  std::vector<std::uint8_t> rgba(a.size());
  for (std::size_t i = 0; i < a.size(); i += 4) {
    const float alpha = a[i + 3];
    for (int c = 0; c < 3; ++c) {
      // Undoes the premultiplication: 0.502 / 0.502 gives full red again. A fully transparent
      // pixel has no colour to recover and becomes 0 instead of dividing by zero.
      const float v = alpha > 0 ? a[i + c] / alpha : 0;
      rgba[i + c] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    }
    rgba[i + 3] = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255));
  }
  return ui::Image::fromRGBA(w, h, rgba.data(), image->scale());
}
