/*
 * Walks a view tree depth first and paints it with Cairo. Both render calls meet in renderInto,
 * which lays the view out, makes a new surface, runs drawTree over it and keeps the result as the
 * last picture, the one the pixel, PNG and image getters read. drawTree takes geometry, alpha,
 * background and border colours from presentation(), and calls drawnExtent for translucent views
 * to size their group.
 */
#include "platform/ui/Renderer.h"

#include <cairo.h>

#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// What a view and its subviews can draw, in the view's bounds coordinates: its bounds (with
// the layer's shadow), and, unless it clips, its visible subviews' extents where they sit
// now (mid-animation included).
Rect drawnExtent(const View& view, const ViewPresentation& p) {
  Rect extent = p.bounds;
  const Layer& layer = view.layer();
  if (layer.shadowOpacity() > 0) {
    extent = extent.unionWith(p.bounds.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height));
  }
  // The shadow is already counted because drawTree paints it before it sets the clip; subviews are
  // painted after the clip and cannot reach past the bounds.
  if (view.clipsToBounds()) return extent;
  for (const auto& sub : view.subviews()) {
    const ViewPresentation s = sub->presentation();
    if (sub->isHidden() || s.alpha <= 0.01) continue;
    const Rect inner = drawnExtent(*sub, s);
    // The subview's bounds coordinates to ours: its centre, transform and bounds origin.
    AffineTransform t = AffineTransform::translation(-s.bounds.x() - s.bounds.width() / 2,
                                                     -s.bounds.y() - s.bounds.height() / 2);
    // The order matters: centre on zero, transform, then move to the centre in the parent. A 40 x
    // 20 subview centred at (50, 50) with a scale of 2 takes its corner (0, 0) to (-20, -10), then
    // (-40, -20), then (10, 30).
    t = t.concat(s.transform).concat(AffineTransform::translation(s.center.x, s.center.y));
    extent = extent.unionWith(t.apply(inner));
  }
  return extent;
}

void drawTree(GraphicsContext& ctx, View& view, bool isRoot) {
  const ViewPresentation p = view.presentation();
  if (view.isHidden() || p.alpha <= 0.01) return;
  cairo_t* cr = ctx.cairo();
  cairo_save(cr);
  // The root skips its own centre and transform, so its bounds land at the picture's origin
  // wherever it sits in its superview.
  if (!isRoot) {
    ctx.translate(p.center.x, p.center.y);
    if (!p.transform.isIdentity()) ctx.concat(p.transform);
    ctx.translate(-p.bounds.width() / 2, -p.bounds.height() / 2);
  }
  // Everything below draws in bounds coordinates.
  ctx.translate(-p.bounds.x(), -p.bounds.y());
  // Alpha applies to the finished subtree, not to each part: in a view at 0.5, an opaque subview
  // still hides the sibling it overlaps.
  const bool group = p.alpha < 1;
  if (group) {
    // The group surface covers only what this view can draw, not the whole window.
    const Rect extent = drawnExtent(view, p);
    cairo_rectangle(cr, extent.x(), extent.y(), extent.width(), extent.height());
    cairo_clip(cr);
    cairo_push_group(cr);
  }

  const Layer& layer = view.layer();
  const Rect& b = p.bounds;
  const double radius = layer.cornerRadius();
  if (layer.shadowOpacity() > 0 && !p.backgroundColor.isClear()) {
    ctx.save();
    ctx.setFillColor(layer.shadowColor().withAlpha(layer.shadowColor().alpha * layer.shadowOpacity()));
    ctx.fillRoundedRect(b.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height), radius);
    ctx.restore();
  }
  if (!p.backgroundColor.isClear()) {
    ctx.setFillColor(p.backgroundColor);
    ctx.fillRoundedRect(b, radius);
  }
  if (view.clipsToBounds()) ctx.clipToRoundedRect(b, radius);
  if (auto contents = layer.contents()) ctx.drawImage(*contents, b);
  view.draw(ctx, b);
  for (const auto& sub : view.subviews()) {
    // Skip subviews that cannot show inside a clipping parent.
    drawTree(ctx, *sub, false);
  }
  if (layer.borderWidth() > 0 && !p.borderColor.isClear()) {
    const double w = layer.borderWidth();
    ctx.setStrokeColor(p.borderColor);
    ctx.setLineWidth(w);
    // Cairo centres a stroke on its path, so the path moves in by half the width to keep the
    // border inside the bounds. Width 2 and radius 8 give an inset of 1 and a path radius of 7,
    // with the outer edge still at 8.
    ctx.strokeRoundedRect(b.insetBy(w / 2, w / 2), std::max(0.0, radius - w / 2));
  }
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, p.alpha);
  }
  cairo_restore(cr);
}

}  // namespace

Renderer::Renderer(double scale) : scale_(scale > 0 ? scale : 1) {}
Renderer::~Renderer() = default;

void Renderer::renderInto(View& view, Size size, bool windowBackground) {
  view.layoutIfNeeded();
  // Rounding up keeps a partly covered last pixel (10.3 points at scale 2 is 20.6, so 21), and an
  // empty view still gets a 1 x 1 surface.
  const int w = std::max(1, int(std::ceil(size.width * scale_)));
  const int h = std::max(1, int(std::ceil(size.height * scale_)));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  if (windowBackground) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  cairo_scale(cr, scale_, scale_);
  GraphicsContext ctx(cr, scale_);
  drawTree(ctx, view, true);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  image_ = Image::adopt(s, scale_);
}

void Renderer::render(Window& window) {
  // drawTree returns at once for a hidden root, so the flag is lifted for the drawing and put back
  // afterwards.
  const bool hidden = window.isHidden();
  // A hidden window still draws when asked to explicitly.
  if (hidden) window.View::setHidden(false);
  renderInto(window, window.bounds().size, true);
  if (hidden) window.View::setHidden(true);
}

void Renderer::render(View& view) { renderInto(view, view.bounds().size, false); }

int Renderer::pixelWidth() const { return image_ ? image_->pixelWidth() : 0; }
int Renderer::pixelHeight() const { return image_ ? image_->pixelHeight() : 0; }
std::uint32_t Renderer::pixelAt(int x, int y) const { return image_ ? image_->pixelAt(x, y) : 0; }

foundation::Status Renderer::writePng(const std::string& path) const {
  if (!image_) return foundation::Error{"ui.render", 1, "nothing rendered yet"};
  return image_->writePng(path);
}

// A later render replaces the pointer with a new image, so a picture handed out earlier keeps its
// contents.
std::shared_ptr<const Image> Renderer::image() const { return image_; }

std::shared_ptr<const Image> Renderer::snapshot(View& view, double scale) {
  Renderer r(scale);
  r.render(view);
  return r.image();
}

}  // namespace ui
