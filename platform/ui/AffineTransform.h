#pragma once
// A 2-D affine transform in the platform's row-vector form:
//   x' = a*x + c*y + tx,  y' = b*x + d*y + ty.
// `t1.concat(t2)` applies t1 first, then t2. Value type; any thread.
#include "platform/ui/Geometry.h"

namespace ui {

struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform rotation(double radians);

  bool operator==(const AffineTransform&) const = default;
  bool isIdentity() const { return *this == AffineTransform{}; }
  // This transform followed by `other`.
  AffineTransform concat(const AffineTransform& other) const;
  AffineTransform translated(double x, double y) const { return translation(x, y).concat(*this); }
  AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
  AffineTransform rotated(double radians) const { return rotation(radians).concat(*this); }
  // The inverse; a singular transform is returned unchanged, as the platform does.
  AffineTransform inverted() const;
  bool isInvertible() const { return a * d - b * c != 0; }

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Size applyToSize(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
  // The bounding box of the transformed rectangle.
  Rect apply(const Rect& r) const;
  bool nearlyEquals(const AffineTransform& o, double eps = 1e-9) const;
};

}  // namespace ui
