#pragma once
// A retained view tree with the phone platform's semantics: frames in points in the
// superview's coordinates, bounds, centre, transform about the centre, alpha, hidden,
// background (a pattern image too), clipping, tags, hit testing, layout passes, intrinsic
// sizes, gesture recognisers and animations that interpolate on foundation::Clock.
//
// Ownership: a superview owns its subviews (std::shared_ptr); a view knows its superview by
// a plain pointer that is cleared when it is removed. Make views with std::make_shared.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ViewAnimation.h"

namespace ui {

class GestureRecognizer;
class GraphicsContext;
class ViewController;
class Window;
namespace detail {
struct AnimationRecord;
class Animator;
}  // namespace detail

enum class ContentMode : unsigned char {
  ScaleToFill = 0,
  ScaleAspectFit,
  ScaleAspectFill,
  Redraw,
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};
// Where content of `contentSize` goes inside `bounds` under `mode`.
Rect contentModeRect(ContentMode mode, Size contentSize, const Rect& bounds);

using AutoresizingMask = unsigned;
namespace Autoresizing {
inline constexpr AutoresizingMask None = 0;
inline constexpr AutoresizingMask FlexibleLeftMargin = 1u << 0;
inline constexpr AutoresizingMask FlexibleWidth = 1u << 1;
inline constexpr AutoresizingMask FlexibleRightMargin = 1u << 2;
inline constexpr AutoresizingMask FlexibleTopMargin = 1u << 3;
inline constexpr AutoresizingMask FlexibleHeight = 1u << 4;
inline constexpr AutoresizingMask FlexibleBottomMargin = 1u << 5;
inline constexpr AutoresizingMask FlexibleSize = FlexibleWidth | FlexibleHeight;
}  // namespace Autoresizing

// No intrinsic size along an axis.
inline constexpr double kNoIntrinsicMetric = -1;

// What is drawn at this instant: the model values with running animations applied.
struct ViewPresentation {
  Point center;
  Rect bounds;
  AffineTransform transform;
  double alpha = 1;
  Color backgroundColor;
  Color borderColor;
  Rect frame() const;
};

class View : public Responder {
 public:
  using ViewPtr = std::shared_ptr<View>;

  View();
  explicit View(const Rect& frame);
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Geometry. The frame is derived from centre, bounds size and transform.
  Rect frame() const;
  virtual void setFrame(const Rect& frame);
  const Rect& bounds() const { return bounds_; }
  virtual void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point center);
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& t);

  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  const Color& backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(const Color& color);
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool clips);
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  Color tintColor() const;
  void setTintColor(std::optional<Color> color);
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode);
  AutoresizingMask autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(AutoresizingMask mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool on) { multipleTouchEnabled_ = on; }

  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  // This view or the first descendant (depth first) with the tag.
  View* viewWithTag(long tag);
  // A free-form name for tests and logs.
  const std::string& accessibilityIdentifier() const { return identifier_; }
  void setAccessibilityIdentifier(std::string id) { identifier_ = std::move(id); }

  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }

  // Hierarchy. Adding a view removes it from its old superview first.
  View* superview() const { return superview_; }
  const std::vector<ViewPtr>& subviews() const { return subviews_; }
  void addSubview(const ViewPtr& view);
  void insertSubview(const ViewPtr& view, std::size_t index);
  void insertSubviewAbove(const ViewPtr& view, const View* sibling);
  void insertSubviewBelow(const ViewPtr& view, const View* sibling);
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  void exchangeSubviews(std::size_t a, std::size_t b);
  void removeFromSuperview();
  bool isDescendantOf(const View* view) const;
  Window* window() const;
  // The controller whose root view this is, if any.
  ViewController* viewController() const { return controller_; }

  // Layout.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  virtual Size intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }
  void invalidateIntrinsicContentSize();
  void setNeedsDisplay() { needsDisplay_ = true; }
  bool needsDisplay() const { return needsDisplay_; }

  // Coordinates. A null view means the window's coordinates.
  Point convertPointToView(Point p, const View* view) const;
  Point convertPointFromView(Point p, const View* view) const;
  Rect convertRectToView(const Rect& r, const View* view) const;
  Rect convertRectFromView(const Rect& r, const View* view) const;
  // Maps this view's bounds coordinates to its window's coordinates.
  AffineTransform transformToWindow() const;

  // Hit testing: point in this view's bounds coordinates. Hidden views, views with
  // interaction off or alpha below 0.01 are never hit; subviews are tried front to back.
  virtual View* hitTest(Point point);
  virtual bool pointInside(Point point) const;

  // Resigns the first responder in this view's subtree; force ignores canResign.
  bool endEditing(bool force);

  // Gesture recognisers attached to this view.
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

  // Drawing: called by the renderer with the bounds, after the background and before the
  // subviews; draw in bounds coordinates.
  virtual void draw(GraphicsContext& context, const Rect& rect);

  // Responder chain.
  Responder* nextResponder() const override;

  // Animations. Property changes made inside `changes` animate from what is on screen to
  // the new values, which the view takes at once. The completion runs exactly once:
  // finished = true at the end, false when removed or replaced by a new animation of the
  // same property. Durations and delays are in seconds on foundation::Clock.
  static void animate(double duration, std::function<void()> changes,
                      std::function<void(bool finished)> completion = {});
  static void animate(double duration, double delay, AnimationOptions options, std::function<void()> changes,
                      std::function<void(bool finished)> completion = {});
  static void animate(const AnimationSpec& timing, std::function<void()> changes,
                      std::function<void(bool finished)> completion = {});
  // Keyframes: inside `changes`, each addKeyframe runs its block over its share of the
  // duration (start and length relative, 0...1).
  static void animateKeyframes(double duration, double delay, AnimationOptions options, std::function<void()> changes,
                               std::function<void(bool finished)> completion = {});
  static void addKeyframe(double relativeStart, double relativeDuration, const std::function<void()>& changes);
  // Cross-dissolve and similar: the changes apply at once; the completion follows after duration.
  static void transition(View& view, double duration, AnimationOptions options, std::function<void()> changes,
                         std::function<void(bool finished)> completion = {});
  static void performWithoutAnimation(const std::function<void()>& changes);
  static bool areAnimationsEnabled();

  // Removes every animation of this view (block and layer ones).
  void removeAllAnimations();
  bool hasAnimations() const { return !animations_.empty(); }
  ViewPresentation presentation() const;

 protected:
  // Hooks.
  virtual void willMoveToSuperview(View* /*newSuperview*/) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* /*newWindow*/) {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* /*subview*/) {}
  virtual void willRemoveSubview(View* /*subview*/) {}
  virtual void tintColorDidChange() {}
  // Called after the bounds size changed (before subviews are autoresized).
  virtual void boundsSizeDidChange(Size /*oldSize*/) {}

 private:
  friend class ViewController;
  friend class Layer;
  friend class detail::Animator;

  void insertAt(const ViewPtr& view, std::size_t index);
  void detachFromSuperview(Window* newWindow);
  void notifyWindowChange(Window* oldWindow, Window* newWindow, bool before);
  void autoresizeSubviews(Size oldSize);
  void setControllerOf(ViewController* controller) { controller_ = controller; }
  // Records an animation of a property when inside an animation block.
  void willChangeAnimatable(int property);
  void didChangeAnimatable(int property);
  std::size_t indexOf(const View* view) const;

  Point center_;
  Rect bounds_;
  AffineTransform transform_;
  double alpha_ = 1;
  bool hidden_ = false;
  Color backgroundColor_;
  bool clipsToBounds_ = false;
  bool userInteractionEnabled_ = true;
  bool opaque_ = true;
  bool multipleTouchEnabled_ = false;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;
  std::optional<Color> tintColor_;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  AutoresizingMask autoresizingMask_ = Autoresizing::None;
  long tag_ = 0;
  std::string identifier_;
  Layer layer_;
  View* superview_ = nullptr;
  std::vector<ViewPtr> subviews_;
  ViewController* controller_ = nullptr;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  std::vector<std::shared_ptr<detail::AnimationRecord>> animations_;
  // Snapshot of the presented value taken before an animated change.
  struct PendingFrom;
  std::unique_ptr<PendingFrom> pendingFrom_;
};

}  // namespace ui
