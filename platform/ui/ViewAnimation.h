#pragma once
// Options and descriptions for view and layer animations. Value types; any thread.
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace ui {

// Bit flags as the platform numbers them; the curve sits in bits 16-19 (a keyboard's curve
// shifted by 16 is accepted: curves other than the four below run as ease-in-out).
using AnimationOptions = unsigned;
namespace AnimationOption {
inline constexpr AnimationOptions None = 0;
inline constexpr AnimationOptions LayoutSubviews = 1u << 0;
inline constexpr AnimationOptions AllowUserInteraction = 1u << 1;
inline constexpr AnimationOptions BeginFromCurrentState = 1u << 2;
inline constexpr AnimationOptions Repeat = 1u << 3;
inline constexpr AnimationOptions Autoreverse = 1u << 4;
inline constexpr AnimationOptions CurveEaseInOut = 0u << 16;
inline constexpr AnimationOptions CurveEaseIn = 1u << 16;
inline constexpr AnimationOptions CurveEaseOut = 2u << 16;
inline constexpr AnimationOptions CurveLinear = 3u << 16;
inline constexpr AnimationOptions TransitionCrossDissolve = 5u << 20;
}  // namespace AnimationOption

enum class AnimationCurve : unsigned char { EaseInOut = 0, EaseIn, EaseOut, Linear };
AnimationCurve curveFromOptions(AnimationOptions options);
double applyCurve(AnimationCurve curve, double t);

// A block animation with everything the platform's variants take. Spring parameters are
// accepted and run as ease-in-out.
struct AnimationSpec {
  double duration = 0.25;
  double delay = 0;
  AnimationOptions options = AnimationOption::None;
  // Cycles to run; 0 means once unless the Repeat option is set (then forever).
  double repeatCount = 0;
  double springDamping = 0;
  double springVelocity = 0;
};

// A path for position animations: lines and quadratic and cubic curves, flattened to points.
class Path {
 public:
  void moveTo(Point p);
  void lineTo(Point p);
  void quadCurveTo(Point control, Point end);
  void curveTo(Point c1, Point c2, Point end);
  void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
  void close();
  bool empty() const { return points_.empty(); }
  const std::vector<Point>& points() const { return points_; }
  double length() const;

 private:
  std::vector<Point> points_;
  Point start_;
};

// A layer-level animation: it changes what is drawn, not the view's properties, and can
// follow a path, run keyframes, repeat and accumulate.
struct LayerAnimation {
  enum class KeyPath : unsigned char {
    Position = 1,      // values[i].point or `path`
    Opacity,           // values[i].scalar
    TransformScale,    // values[i].scalar, on top of the view's transform
    TransformRotationZ,// values[i].scalar radians, on top of the view's transform
    Transform,         // values[i].transform
    BackgroundColor,   // values[i].color
    BorderColor,       // values[i].color
  };
  struct Value {
    double scalar = 0;
    Point point;
    Color color;
    AffineTransform transform;
  };

  KeyPath keyPath = KeyPath::Opacity;
  std::vector<Value> values;       // at least two, or use `path`
  std::vector<double> keyTimes;    // 0...1 per value; empty: evenly spaced (paced along a path)
  Path path;
  double duration = 0.25;
  double beginDelay = 0;
  double repeatCount = 1;          // std::numeric_limits<double>::infinity() repeats forever
  bool autoreverses = false;
  bool cumulative = false;         // each cycle starts where the last ended
  bool removedOnCompletion = true; // false keeps the last value drawn
  AnimationCurve curve = AnimationCurve::Linear;
  std::function<void(bool finished)> completion;

  static LayerAnimation basic(KeyPath keyPath, Value from, Value to, double duration);
  static LayerAnimation alongPath(Path path, double duration);
  static Value scalar(double v) { return Value{v, {}, {}, {}}; }
  static Value point(Point p) { return Value{0, p, {}, {}}; }
  static Value color(Color c) { return Value{0, {}, c, {}}; }
  static Value transform(AffineTransform t) { return Value{0, {}, {}, t}; }
};

}  // namespace ui
