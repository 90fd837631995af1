/*
 * Paints a frosted backdrop by reading pixels back from the cairo surface being drawn. draw keeps
 * a fixed order: the base view's drawing, blurBackdrop over the bounds, then the style's tint with
 * the same corner radius. blurBackdrop blurs a copy of the target and paints it back, so the
 * result depends on what was drawn before this view's turn.
 */
#include "platform/ui/VisualEffectView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ui/BoxBlur.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {

// Blurs the pixels of the context's current target under `bounds` (user coordinates) and
// paints them back clipped to the rounded bounds.
void blurBackdrop(GraphicsContext& ctx, const Rect& bounds, double cornerRadius, double sigmaPoints) {
  cairo_t* cr = ctx.cairo();
  // Inside a pushed group this is the group's surface. A target that is not an ARGB32 image is
  // left as it is, and the view then shows its tint without a blur.
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return;
  if (cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) return;
  cairo_surface_flush(target);
  const int sw = cairo_image_surface_get_width(target), sh = cairo_image_surface_get_height(target);
  const int stride = cairo_image_surface_get_stride(target);
  const unsigned char* data = cairo_image_surface_get_data(target);
  if (!data || sw <= 0 || sh <= 0) return;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);

  // The bounds' box in the target's pixels (device coordinates plus the device offset).
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  // A rotated matrix can make any corner the extreme one, so all four are transformed.
  for (Point p : {Point{bounds.minX(), bounds.minY()}, Point{bounds.maxX(), bounds.minY()},
                  Point{bounds.minX(), bounds.maxY()}, Point{bounds.maxX(), bounds.maxY()}}) {
    double x = p.x, y = p.y;
    cairo_user_to_device(cr, &x, &y);
    minX = std::min(minX, x + ox);
    maxX = std::max(maxX, x + ox);
    minY = std::min(minY, y + oy);
    maxY = std::max(maxY, y + oy);
  }
  // Rounding outwards keeps partly covered pixels: 10.4 to 20.2 becomes 10 to 21. Clamping empties
  // a box that lies wholly off the surface.
  const int x0 = std::clamp(int(std::floor(minX)), 0, sw), x1 = std::clamp(int(std::ceil(maxX)), 0, sw);
  const int y0 = std::clamp(int(std::floor(minY)), 0, sh), y1 = std::clamp(int(std::ceil(maxY)), 0, sh);
  if (x1 <= x0 || y1 <= y0) return;
  // The blur works in pixels: 10 points at a scale of 2 give a sigma of 20 and a margin of 60.
  const double sigma = sigmaPoints * ctx.scale();
  // Sample beyond the edges so pixels near them blur with what lies just outside.
  const int margin = int(std::ceil(3 * sigma));
  const int rx0 = std::max(0, x0 - margin), rx1 = std::min(sw, x1 + margin);
  const int ry0 = std::max(0, y0 - margin), ry1 = std::min(sh, y1 + margin);
  const int rw = rx1 - rx0, rh = ry1 - ry0;
  std::vector<std::uint8_t> region(std::size_t(rw) * std::size_t(rh) * 4);
  for (int y = 0; y < rh; ++y) {
    std::copy_n(data + std::ptrdiff_t(ry0 + y) * stride + std::ptrdiff_t(rx0) * 4, std::size_t(rw) * 4,
                region.data() + std::size_t(y) * std::size_t(rw) * 4);
  }
  gaussianBlurPixels(region.data(), rw, rh, rw * 4, sigma);

  // The surface borrows region's memory, so the vector must outlive it.
  cairo_surface_t* blurred = cairo_image_surface_create_for_data(region.data(), CAIRO_FORMAT_ARGB32, rw, rh, rw * 4);
  cairo_save(cr);
  // The clip needs the user matrix, so it comes before the reset to identity, which it survives.
  // Subtracting the offset then undoes the earlier addition: with ox at -40, device 200 is pixel
  // 160, and 160 + 40 is 200 again.
  ctx.clipToRoundedRect(bounds, cornerRadius);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, blurred, rx0 - ox, ry0 - oy);
  // SOURCE replaces the sharp pixels; the default OVER would let them show through a translucent
  // blur.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(blurred);
}

}  // namespace

VisualEffectView::VisualEffectView(BlurEffectStyle style, const Rect& frame)
    : View(frame), style_(style), content_(std::make_shared<View>()) {
  setBackgroundColor(Color::clearColor());
  content_->setBackgroundColor(Color::clearColor());
  content_->setFrame({0, 0, frame.width(), frame.height()});
  content_->setAutoresizingMask(Autoresizing::FlexibleSize);
  addSubview(content_);
}

VisualEffectView::~VisualEffectView() = default;

void VisualEffectView::setStyle(BlurEffectStyle s) {
  style_ = s;
  setNeedsDisplay();
}

void VisualEffectView::setBlurRadius(double r) {
  // Out-of-range radii are pinned, not refused: -5 becomes 0 and 250 becomes 100.
  blurRadius_ = std::clamp(r, 0.0, 100.0);
  setNeedsDisplay();
}

Color VisualEffectView::tintColorForStyle(BlurEffectStyle s) {
  switch (s) {
    case BlurEffectStyle::ExtraLight: return Color::white(0.97, 0.82);
    case BlurEffectStyle::Light: return Color::white(1.0, 0.3);
    case BlurEffectStyle::Dark: return Color::white(0.11, 0.73);
  }
  // Reached just for a value outside the enum.
  return Color::clearColor();
}

void VisualEffectView::layoutSubviews() { content_->setFrame({0, 0, bounds().width(), bounds().height()}); }

void VisualEffectView::draw(GraphicsContext& ctx, const Rect& rect) {
  View::draw(ctx, rect);
  const Rect b = bounds();
  const double radius = layer().cornerRadius();
  blurBackdrop(ctx, b, radius, blurRadius_);
  ctx.setFillColor(tintColorForStyle(style_));
  ctx.fillRoundedRect(b, radius);
}

}  // namespace ui
