#pragma once
// Drawing in a view's coordinates: fills, strokes, paths, clipping, images (with content
// modes and cap insets) and text, on a Cairo context owned by the renderer. Main thread only.
#include "platform/ui/AffineTransform.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;

namespace ui {

class Image;
class AttributedString;
struct TextLayoutOptions;
enum class ContentMode : unsigned char;

// How images are filtered when drawn scaled: High averages every source pixel under a
// reduced one (its cost grows with the source pixels drawn), Low interpolates between the
// nearest four (its cost follows the pixels drawn only).
enum class InterpolationQuality : unsigned char { High, Low };

class GraphicsContext {
 public:
  GraphicsContext(cairo_t* cr, double scale) : cr_(cr), scale_(scale) {}
  cairo_t* cairo() const { return cr_; }
  double scale() const { return scale_; }

  void save();
  void restore();
  void translate(double x, double y);
  void scaleBy(double sx, double sy);
  void rotate(double radians);
  void concat(const AffineTransform& t);

  void setFillColor(const Color& c) { fill_ = c; }
  void setStrokeColor(const Color& c) { stroke_ = c; }
  void setLineWidth(double w) { lineWidth_ = w; }
  InterpolationQuality interpolationQuality() const { return interpolation_; }
  void setInterpolationQuality(InterpolationQuality q) { interpolation_ = q; }

  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  void fillRoundedRect(const Rect& r, double radius);
  void strokeRoundedRect(const Rect& r, double radius);
  void fillEllipse(const Rect& r);
  void clipToRect(const Rect& r);
  void clipToRoundedRect(const Rect& r, double radius);

  // Paths in the platform's terms; `clockwise` as seen on a y-down screen.
  void beginPath();
  void moveTo(Point p);
  void lineTo(Point p);
  void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
  void addQuadCurve(Point control, Point end);
  void addCurve(Point c1, Point c2, Point end);
  void addRect(const Rect& r);
  void addEllipse(const Rect& r);
  void closePath();
  void fillPath();
  void strokePath();
  void clipToPath();

  // Stretches the image over `rect` (nine-slice when it has cap insets).
  void drawImage(const Image& image, const Rect& rect, double alpha = 1);
  void drawImage(const Image& image, const Rect& bounds, ContentMode mode, double alpha = 1);
  void drawTiledImage(const Image& image, const Rect& rect);
  void drawText(const AttributedString& text, const Rect& rect, const TextLayoutOptions& options);

 private:
  void setSource(const Color& c);
  cairo_t* cr_;
  double scale_;
  Color fill_ = Color::blackColor();
  Color stroke_ = Color::blackColor();
  double lineWidth_ = 1;
  InterpolationQuality interpolation_ = InterpolationQuality::High;
};

}  // namespace ui
