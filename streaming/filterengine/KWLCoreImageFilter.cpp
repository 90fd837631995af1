/*
 * Runs a named image filter over a picture on the CPU. The constructor loads the name's default
 * parameters, later calls set parameters and input, and outputImage picks the computation by name.
 * Colour filters share one per-pixel loop that takes a small function, while the blur has its own
 * two-pass routine. No result is cached, so each outputImage call computes afresh from the current
 * state.
 */
#include "streaming/filterengine/KWLCoreImageFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/media/PixelBuffer.h"

namespace {

std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Applies `f` to each pixel's (r, g, b) in [0, 1].
template <class F>
std::shared_ptr<media::PixelBuffer> perPixel(const media::PixelBuffer& in, F f) {
  auto out = std::make_shared<media::PixelBuffer>(in.width(), in.height());
  for (int y = 0; y < in.height(); ++y) {
    // Each buffer's own bytesPerRow finds the row start, so neither is assumed to be exactly width
    // * 4 bytes. Red is byte 2 and blue byte 0; alpha is copied without passing through f.
    const std::uint8_t* s = in.baseAddress() + static_cast<std::size_t>(y) * in.bytesPerRow();
    std::uint8_t* d = out->baseAddress() + static_cast<std::size_t>(y) * out->bytesPerRow();
    for (int x = 0; x < in.width(); ++x, s += 4, d += 4) {
      double r = s[2] / 255.0, g = s[1] / 255.0, b = s[0] / 255.0;
      f(r, g, b);
      d[0] = toByte(b);
      d[1] = toByte(g);
      d[2] = toByte(r);
      d[3] = s[3];
    }
  }
  return out;
}

std::shared_ptr<media::PixelBuffer> gaussian(const media::PixelBuffer& in, double sigma) {
  const int w = in.width(), h = in.height();
  if (sigma <= 0) return std::make_shared<media::PixelBuffer>(in);
  // Three sigmas on each side hold nearly all of the curve's weight: sigma 10 gives radius 30 and
  // 61 weights. The cap of 64 bounds the work and cuts the curve shorter once sigma passes about
  // 21.3.
  const int radius = std::min(64, static_cast<int>(std::ceil(sigma * 3)));
  std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[static_cast<std::size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
  // The cut-off, sampled curve doesn't add up to 1 by itself; dividing by the sum keeps a flat
  // area at its own brightness.
  for (auto& k : kernel) k /= sum;
  // Holds the horizontal pass unrounded and without row padding, so rounding happens once, after
  // the vertical pass.
  std::vector<double> tmp(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 4; ++c) {
        double acc = 0;
        for (int i = -radius; i <= radius; ++i) {
          const int sx = std::clamp(x + i, 0, w - 1);
          acc += kernel[static_cast<std::size_t>(i + radius)] *
                 in.baseAddress()[static_cast<std::size_t>(y) * in.bytesPerRow() + static_cast<std::size_t>(sx) * 4 + c];
        }
        tmp[(static_cast<std::size_t>(y) * w + x) * 4 + c] = acc;
      }
    }
  }
  auto out = std::make_shared<media::PixelBuffer>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 4; ++c) {
        double acc = 0;
        for (int i = -radius; i <= radius; ++i) {
          const int sy = std::clamp(y + i, 0, h - 1);
          acc += kernel[static_cast<std::size_t>(i + radius)] * tmp[(static_cast<std::size_t>(sy) * w + x) * 4 + c];
        }
        out->baseAddress()[static_cast<std::size_t>(y) * out->bytesPerRow() + static_cast<std::size_t>(x) * 4 + c] =
            static_cast<std::uint8_t>(std::lround(std::clamp(acc, 0.0, 255.0)));
      }
    }
  }
  return out;
}

}  // namespace

// The tests read name_ because name has been moved from. The defaults matter since value() answers
// 0 for a missing key, and a contrast of 0 would turn every pixel mid-grey.
KWLCoreImageFilter::KWLCoreImageFilter(std::string name) : name_(std::move(name)) {
  if (name_ == "CIColorControls") {
    parameters_ = {{"inputSaturation", 1.0}, {"inputBrightness", 0.0}, {"inputContrast", 1.0}};
  } else if (name_ == "CIGaussianBlur") {
    parameters_ = {{"inputRadius", 10.0}};
  }
}

double KWLCoreImageFilter::value(const std::string& key) const {
  const auto it = parameters_.find(key);
  return it == parameters_.end() ? 0.0 : it->second;
}

std::shared_ptr<media::PixelBuffer> KWLCoreImageFilter::outputImage() const {
  if (!input_ || input_->width() <= 0 || input_->height() <= 0) return nullptr;
  const media::PixelBuffer& in = *input_;
  if (name_ == "CIPhotoEffectInstant") {
    // Faded blacks, softened whites, a little warmth.
    return perPixel(in, [](double& r, double& g, double& b) {
      // Black (0, 0, 0) comes out as bytes 15, 10, 8 and white as 245, 240, 224 in red, green,
      // blue order.
      r = 0.06 + 0.90 * r;
      g = 0.04 + 0.90 * g;
      b = 0.03 + 0.85 * b;
    });
  }
  if (name_ == "CIFaceBalance") return std::make_shared<media::PixelBuffer>(in);
  if (name_ == "CIColorControls") {
    const double saturation = value("inputSaturation"), brightness = value("inputBrightness"),
                 contrast = value("inputContrast");
    return perPixel(in, [=](double& r, double& g, double& b) {
      // The weights add up to 1, so grey stays grey at any saturation, and l is taken before the
      // loop overwrites the channels. Contrast pivots on 0.5 and follows brightness, so it scales
      // that shift too: grey 0.5 with brightness 0.2 and contrast 2 becomes 0.7, then 0.9.
      const double l = 0.2125 * r + 0.7154 * g + 0.0721 * b;
      for (double* c : {&r, &g, &b}) {
        double v = l + (*c - l) * saturation;
        v += brightness;
        *c = (v - 0.5) * contrast + 0.5;
      }
    });
  }
  if (name_ == "CIGaussianBlur") return gaussian(in, value("inputRadius"));
  return nullptr;
}
