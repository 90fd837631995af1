/*
 * Builds linear gradients from two unit points and a colour list, and paints them pixel by pixel.
 * The direction helpers all go through one factory, which checks the colours and clamps the
 * points. Drawing projects each pixel centre onto the line from start to end and asks colorAt for
 * the colour at that position.
 */
#include "app/ui/KWLGradientLayer.h"

#include <algorithm>
#include <cmath>

#include <cstdint>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace {
ui::Point clampUnit(ui::Point p) { return {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)}; }
}  // namespace

std::shared_ptr<KWLGradientLayer> KWLGradientLayer::gradientLayerHorizontalStartColor(const ui::Color& s,
                                                                                      const ui::Color& e) {
  return gradientLayerStartPoint({0, 0.5}, {1, 0.5}, {s, e});
}
std::shared_ptr<KWLGradientLayer> KWLGradientLayer::gradientLayerVerticalStartColor(const ui::Color& s,
                                                                                    const ui::Color& e) {
  // y grows downwards, so the start colour is at the bottom and the end colour at the top.
  return gradientLayerStartPoint({0.5, 1}, {0.5, 0}, {s, e});
}
std::shared_ptr<KWLGradientLayer> KWLGradientLayer::gradientLayerSlashStartColor(const ui::Color& s,
                                                                                 const ui::Color& e) {
  // Runs from the bottom right corner to the top left one.
  return gradientLayerStartPoint({1, 1}, {0, 0}, {s, e});
}
std::shared_ptr<KWLGradientLayer> KWLGradientLayer::gradientLayerBackSlashStartColor(const ui::Color& s,
                                                                                     const ui::Color& e) {
  // Runs from the bottom left corner to the top right one.
  return gradientLayerStartPoint({0, 1}, {1, 0}, {s, e});
}

std::shared_ptr<KWLGradientLayer> KWLGradientLayer::gradientLayerStartPoint(ui::Point start, ui::Point end,
                                                                            const std::vector<std::any>& colors) {
  auto layer = std::make_shared<KWLGradientLayer>();
  for (const auto& c : colors) {
    // The pointer form of any_cast gives null on another type instead of throwing. The match is on
    // the exact type, and one wrong element discards the whole layer.
    const auto* color = std::any_cast<ui::Color>(&c);
    if (!color) return nullptr;
    layer->colors_.push_back(*color);
  }
  if (layer->colors_.empty()) layer->colors_ = {ui::Color::whiteColor(), ui::Color::blackColor()};
  layer->start_ = clampUnit(start);
  layer->end_ = clampUnit(end);
  return layer;
}

ui::Color KWLGradientLayer::colorAt(double t) const {
  // A layer made directly, without the factory, has no colours and paints clear.
  if (colors_.empty()) return ui::Color::clearColor();
  if (colors_.size() == 1) return colors_.front();
  // Scales t to the evenly spaced segments between the colours. With three colours t = 0.75
  // becomes 1.5: segment 1, halfway between colours 1 and 2.
  t = std::clamp(t, 0.0, 1.0) * static_cast<double>(colors_.size() - 1);
  // At t = 1 the scaled value equals the last index, so i is held at the last segment and the
  // fraction becomes 1; otherwise colors_[i + 1] would be past the end.
  const auto i = std::min(static_cast<std::size_t>(t), colors_.size() - 2);
  return ui::Color::interpolate(colors_[i], colors_[i + 1], t - static_cast<double>(i));
}

void KWLGradientLayer::draw(ui::GraphicsContext& context, const ui::Rect&) {
  // The gradient computed per device pixel into an image stretched over the bounds.
  const ui::Rect b = bounds();
  // At least one pixel each way, so that empty bounds still give a valid buffer and no division by
  // zero below.
  const int w = std::max(1, static_cast<int>(std::lround(b.width() * context.scale())));
  const int h = std::max(1, static_cast<int>(std::lround(b.height() * context.scale())));
  const double dx = end_.x - start_.x, dy = end_.y - start_.y, length2 = dx * dx + dy * dy;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Samples at pixel centres: an image two pixels wide is sampled at 0.25 and 0.75.
      const double ux = (x + 0.5) / w - start_.x, uy = (y + 0.5) / h - start_.y;
      // The dot product over the squared length is 0 at the start point and 1 at the end point;
      // colorAt clamps what lies beyond. When both points coincide the length is 0 and the start
      // colour fills everything.
      const std::uint32_t c = colorAt(length2 > 0 ? (ux * dx + uy * dy) / length2 : 0).rgba8();
      std::uint8_t* o = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      o[0] = c >> 24, o[1] = (c >> 16) & 0xFF, o[2] = (c >> 8) & 0xFF, o[3] = c & 0xFF;
    }
  }
  context.drawImage(*ui::Image::fromRGBA(w, h, rgba.data(), context.scale()), b);
}
