/*
 * Translates drawing calls into Cairo calls on a context it does not own. Colours, line width and
 * filter quality are kept as members and handed to Cairo only when something is painted. Path
 * calls build up Cairo's single current path, which filling, stroking or clipping then uses up.
 * The rectangle and ellipse shortcuts begin a new path first, so they discard one under
 * construction.
 */
#include "platform/ui/GraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/Image.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

namespace ui {

// Saves Cairo's transform and clip, but not the current path, nor the colours, line width and
// interpolation held as members; those keep their latest values after restore.
void GraphicsContext::save() { cairo_save(cr_); }
void GraphicsContext::restore() { cairo_restore(cr_); }
void GraphicsContext::translate(double x, double y) { cairo_translate(cr_, x, y); }
void GraphicsContext::scaleBy(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void GraphicsContext::rotate(double r) { cairo_rotate(cr_, r); }
void GraphicsContext::concat(const AffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  // The new transform applies to coordinates before the ones already set, so it acts within the
  // current coordinate system.
  cairo_transform(cr_, &m);
}

void GraphicsContext::setSource(const Color& c) {
  if (c.pattern && c.pattern->surface()) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(c.pattern->surface());
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // A pattern matrix maps user space to the pattern, the reverse of a drawing transform. At
    // scale 2 one point covers two pixels, so a 40-pixel image repeats every 20 points.
    cairo_matrix_init_scale(&m, c.pattern->scale(), c.pattern->scale());
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr_, p);
    // The context holds its own reference to the source, so only the one from creation is dropped.
    cairo_pattern_destroy(p);
    return;
  }
  cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha);
}

namespace {
void roundedRect(cairo_t* cr, const Rect& r, double radius) {
  // Limits the radius to half the shorter side: a 100 by 20 rectangle with radius 50 uses 10 and
  // gets semicircular ends. A zero or negative result takes the plain rectangle below.
  radius = std::min(radius, std::min(r.width(), r.height()) / 2);
  if (radius <= 0) {
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    return;
  }
  // Without a new subpath the first arc would be joined by a line to any current point. The four
  // arcs run clockwise from the top right, and Cairo adds the straight sides between them.
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}
}  // namespace

void GraphicsContext::fillRect(const Rect& r) { fillRoundedRect(r, 0); }
void GraphicsContext::strokeRect(const Rect& r) { strokeRoundedRect(r, 0); }

void GraphicsContext::fillRoundedRect(const Rect& r, double radius) {
  cairo_new_path(cr_);
  roundedRect(cr_, r, radius);
  setSource(fill_);
  cairo_fill(cr_);
}

void GraphicsContext::strokeRoundedRect(const Rect& r, double radius) {
  cairo_new_path(cr_);
  roundedRect(cr_, r, radius);
  setSource(stroke_);
  cairo_set_line_width(cr_, lineWidth_);
  cairo_stroke(cr_);
}

void GraphicsContext::fillEllipse(const Rect& r) {
  beginPath();
  addEllipse(r);
  fillPath();
}

void GraphicsContext::clipToRect(const Rect& r) { clipToRoundedRect(r, 0); }

// Clips only intersect with what is already set, so the area can shrink but not grow; bracket with
// save and restore to get the old one back.
void GraphicsContext::clipToRoundedRect(const Rect& r, double radius) {
  cairo_new_path(cr_);
  roundedRect(cr_, r, radius);
  cairo_clip(cr_);
}

void GraphicsContext::beginPath() { cairo_new_path(cr_); }
void GraphicsContext::moveTo(Point p) { cairo_move_to(cr_, p.x, p.y); }
void GraphicsContext::lineTo(Point p) { cairo_line_to(cr_, p.x, p.y); }
void GraphicsContext::addArc(Point c, double radius, double a0, double a1, bool clockwise) {
  // Cairo's positive direction is clockwise on a y-down surface, as is the platform's flag.
  if (clockwise) cairo_arc(cr_, c.x, c.y, radius, a0, a1);
  else cairo_arc_negative(cr_, c.x, c.y, radius, a0, a1);
}
// Cairo has only cubic curves, so each cubic control point is put two thirds of the way from an
// end to the quadratic one. From (0, 0) with control (30, 0) to (30, 30), they are (20, 0) and
// (30, 10).
void GraphicsContext::addQuadCurve(Point cp, Point e) {
  double x0, y0;
  // With no current point the curve starts at its control point, as cairo_curve_to itself would
  // do.
  if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, cp.x, cp.y);
  cairo_get_current_point(cr_, &x0, &y0);
  cairo_curve_to(cr_, x0 + 2.0 / 3 * (cp.x - x0), y0 + 2.0 / 3 * (cp.y - y0), e.x + 2.0 / 3 * (cp.x - e.x),
                 e.y + 2.0 / 3 * (cp.y - e.y), e.x, e.y);
}
void GraphicsContext::addCurve(Point c1, Point c2, Point e) { cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, e.x, e.y); }
void GraphicsContext::addRect(const Rect& r) { cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height()); }
void GraphicsContext::addEllipse(const Rect& r) {
  if (r.width() <= 0 || r.height() <= 0) return;
  cairo_save(cr_);
  cairo_translate(cr_, r.midX(), r.midY());
  cairo_scale(cr_, r.width() / 2, r.height() / 2);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr_);
  // Path points are transformed as they are added, so the ellipse survives the restore, and a
  // later stroke gets an even line width instead of one stretched by the scale.
  cairo_restore(cr_);
}
void GraphicsContext::closePath() { cairo_close_path(cr_); }
void GraphicsContext::fillPath() {
  setSource(fill_);
  cairo_fill(cr_);
}
void GraphicsContext::strokePath() {
  setSource(stroke_);
  cairo_set_line_width(cr_, lineWidth_);
  cairo_stroke(cr_);
}
void GraphicsContext::clipToPath() { cairo_clip(cr_); }

namespace {
// Draws the pixel rectangle `src` of the surface into `dst` (points).
void blit(cairo_t* cr, cairo_surface_t* s, double sx, double sy, double sw, double sh, const Rect& dst, double alpha,
          InterpolationQuality quality) {
  // Nine-slice drawing passes empty slices here as a matter of course. A zero scale would put the
  // Cairo context into an error state that stops all later drawing.
  if (sw <= 0 || sh <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
  // The paint below covers the whole clip, and the padded source has no end, so without this clip
  // the edge pixels would smear beyond dst.
  cairo_clip(cr);
  cairo_translate(cr, dst.x(), dst.y());
  cairo_scale(cr, dst.width() / sw, dst.height() / sh);
  // After the scale one unit is one source pixel, so this offset puts source pixel (sx, sy) at the
  // corner of dst.
  cairo_set_source_surface(cr, s, -sx, -sy);
  // Extend and filter belong to the source pattern, so they must be set after the source. Padding
  // keeps the outer edges from blending with transparency when scaled.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr),
                           quality == InterpolationQuality::Low ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_GOOD);
  if (alpha >= 1) cairo_paint(cr);
  else cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}
}  // namespace

void GraphicsContext::drawImage(const Image& image, const Rect& rect, double alpha) {
  cairo_surface_t* s = image.surface();
  if (!s || rect.width() <= 0 || rect.height() <= 0) return;
  const double pw = image.pixelWidth(), ph = image.pixelHeight(), sc = image.scale();
  const EdgeInsets& c = image.capInsets();
  if (c.isZero()) {
    blit(cr_, s, 0, 0, pw, ph, rect, alpha, interpolation_);
    return;
  }
  // Nine slices: caps keep their size (shrunk if the rect is smaller), the middle stretches.
  const double l = c.left, r = c.right, t = c.top, b = c.bottom;
  // Caps of 30 and 30 in a rectangle 40 wide shrink by 40 / 60 to 20 each, leaving an empty
  // middle. The tiny floor avoids dividing by zero when this axis has no caps.
  const double fx = std::min(1.0, rect.width() / std::max(1e-9, l + r));
  const double fy = std::min(1.0, rect.height() / std::max(1e-9, t + b));
  const double dl = l * fx, dr = r * fx, dt = t * fy, db = b * fy;
  // Insets are in points and the source is in pixels: a 10-point cap at scale 2 takes 20 pixels.
  const double xs[4] = {0, l * sc, pw - r * sc, pw};
  const double ys[4] = {0, t * sc, ph - b * sc, ph};
  const double xd[4] = {rect.x(), rect.x() + dl, rect.maxX() - dr, rect.maxX()};
  const double yd[4] = {rect.y(), rect.y() + dt, rect.maxY() - db, rect.maxY()};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      blit(cr_, s, xs[j], ys[i], xs[j + 1] - xs[j], ys[i + 1] - ys[i], {xd[j], yd[i], xd[j + 1] - xd[j], yd[i + 1] - yd[i]},
           alpha, interpolation_);
    }
  }
}

// No clip to bounds is set here, so the rectangle contentModeRect returns is drawn in full.
void GraphicsContext::drawImage(const Image& image, const Rect& bounds, ContentMode mode, double alpha) {
  const Rect r = contentModeRect(mode, image.size(), bounds);
  drawImage(image, r, alpha);
}

void GraphicsContext::drawTiledImage(const Image& image, const Rect& rect) {
  // The shared_ptr has no owner behind it and will not delete the caller's image. It must not
  // outlive this call, which is why the former fill colour is put back before returning.
  Color c = Color::patternImage(std::shared_ptr<const Image>(std::shared_ptr<const Image>(), &image));
  const Color saved = fill_;
  fill_ = c;
  fillRect(rect);
  fill_ = saved;
}

void GraphicsContext::drawText(const AttributedString& text, const Rect& rect, const TextLayoutOptions& options) {
  TextLayout::draw(*this, text, rect, options);
}

}  // namespace ui
