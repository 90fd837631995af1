#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

using detail::Prop;

struct View::PendingFrom {};

Rect ViewPresentation::frame() const {
  const Rect local{-bounds.width() / 2, -bounds.height() / 2, bounds.width(), bounds.height()};
  return transform.concat(AffineTransform::translation(center.x, center.y)).apply(local);
}

Rect contentModeRect(ContentMode mode, Size c, const Rect& b) {
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      if (c.width <= 0 || c.height <= 0) return b;
      const double sx = b.width() / c.width, sy = b.height() / c.height;
      const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      const double w = c.width * s, h = c.height * s;
      return {b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h};
    }
    default: break;
  }
  double x = b.x() + (b.width() - c.width) / 2;
  double y = b.y() + (b.height() - c.height) / 2;
  switch (mode) {
    case ContentMode::Top: y = b.y(); break;
    case ContentMode::Bottom: y = b.maxY() - c.height; break;
    case ContentMode::Left: x = b.x(); break;
    case ContentMode::Right: x = b.maxX() - c.width; break;
    case ContentMode::TopLeft: x = b.x(), y = b.y(); break;
    case ContentMode::TopRight: x = b.maxX() - c.width, y = b.y(); break;
    case ContentMode::BottomLeft: x = b.x(), y = b.maxY() - c.height; break;
    case ContentMode::BottomRight: x = b.maxX() - c.width, y = b.maxY() - c.height; break;
    default: break;
  }
  return {x, y, c.width, c.height};
}

View::View() : layer_(*this) {}

View::View(const Rect& frame) : layer_(*this) { View::setFrame(frame); }

View::~View() {
  if (!animations_.empty()) detail::Animator::shared().cancelAll(*this, true);
  for (auto& sub : subviews_) sub->superview_ = nullptr;
  for (auto& r : recognizers_) r->setView(nullptr);
}

// --- Geometry --------------------------------------------------------------------------

Rect View::frame() const {
  if (transform_.isIdentity()) {
    return {center_.x - bounds_.width() / 2, center_.y - bounds_.height() / 2, bounds_.width(), bounds_.height()};
  }
  ViewPresentation p;
  p.center = center_;
  p.bounds = bounds_;
  p.transform = transform_;
  return p.frame();
}

void View::setFrame(const Rect& f) {
  // With a transform the frame is undefined; like the platform we set centre and size.
  Rect b = bounds_;
  b.size = {std::fabs(f.width()), std::fabs(f.height())};
  setCenter({f.midX(), f.midY()});
  setBounds(b);
}

void View::setBounds(const Rect& b) {
  if (b == bounds_) return;
  const Size old = bounds_.size;
  willChangeAnimatable(int(Prop::Bounds));
  bounds_ = b;
  didChangeAnimatable(int(Prop::Bounds));
  if (old != b.size) {
    setNeedsLayout();
    boundsSizeDidChange(old);
    if (autoresizesSubviews_) autoresizeSubviews(old);
  }
  setNeedsDisplay();
}

void View::setCenter(Point c) {
  if (c == center_) return;
  willChangeAnimatable(int(Prop::Center));
  center_ = c;
  didChangeAnimatable(int(Prop::Center));
}

void View::setTransform(const AffineTransform& t) {
  if (t == transform_) return;
  willChangeAnimatable(int(Prop::Transform));
  transform_ = t;
  didChangeAnimatable(int(Prop::Transform));
}

void View::setAlpha(double a) {
  a = std::clamp(a, 0.0, 1.0);
  if (a == alpha_) return;
  willChangeAnimatable(int(Prop::Alpha));
  alpha_ = a;
  didChangeAnimatable(int(Prop::Alpha));
}

void View::setHidden(bool hidden) { hidden_ = hidden; }

void View::setBackgroundColor(const Color& color) {
  if (color == backgroundColor_) return;
  willChangeAnimatable(int(Prop::BackgroundColor));
  backgroundColor_ = color;
  didChangeAnimatable(int(Prop::BackgroundColor));
}

void View::setClipsToBounds(bool clips) { clipsToBounds_ = clips; }

Color View::tintColor() const {
  for (const View* v = this; v; v = v->superview_) {
    if (v->tintColor_) return *v->tintColor_;
  }
  return Color::rgb255(0, 122, 255);
}

void View::setTintColor(std::optional<Color> color) {
  tintColor_ = std::move(color);
  tintColorDidChange();
}

void View::setContentMode(ContentMode mode) {
  contentMode_ = mode;
  setNeedsDisplay();
}

void View::autoresizeSubviews(Size old) {
  const double dw = bounds_.width() - old.width, dh = bounds_.height() - old.height;
  if (dw == 0 && dh == 0) return;
  for (auto& sub : subviews_) {
    const AutoresizingMask m = sub->autoresizingMask_;
    if (m == Autoresizing::None) continue;
    Rect f = sub->frame();
    auto distribute = [](double delta, bool a, bool size, bool b, double& pos, double& len) {
      const int parts = int(a) + int(size) + int(b);
      if (parts == 0) return;
      const double share = delta / parts;
      if (a) pos += share;
      if (size) len += share;
    };
    double x = f.x(), w = f.width(), y = f.y(), h = f.height();
    distribute(dw, m & Autoresizing::FlexibleLeftMargin, m & Autoresizing::FlexibleWidth,
               m & Autoresizing::FlexibleRightMargin, x, w);
    distribute(dh, m & Autoresizing::FlexibleTopMargin, m & Autoresizing::FlexibleHeight,
               m & Autoresizing::FlexibleBottomMargin, y, h);
    sub->setFrame({x, y, std::max(0.0, w), std::max(0.0, h)});
  }
}

// --- Hierarchy -------------------------------------------------------------------------

std::size_t View::indexOf(const View* view) const {
  for (std::size_t i = 0; i < subviews_.size(); ++i) {
    if (subviews_[i].get() == view) return i;
  }
  return subviews_.size();
}

Window* View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  return dynamic_cast<Window*>(const_cast<View*>(v));
}

void View::notifyWindowChange(Window* oldWindow, Window* newWindow, bool before) {
  if (oldWindow == newWindow) return;
  if (before) willMoveToWindow(newWindow);
  else didMoveToWindow();
  if (controller_) controller_->rootViewWindowChanged(newWindow != nullptr, before);
  for (auto& sub : subviews_) sub->notifyWindowChange(oldWindow, newWindow, before);
}

void View::insertAt(const ViewPtr& view, std::size_t index) {
  if (!view || view.get() == this || isDescendantOf(view.get())) return;
  ViewPtr keep = view;  // the view may be owned only by its old superview
  Window* oldWindow = view->window();
  Window* newWindow = window();
  if (view->superview_ == this) {
    const std::size_t at = indexOf(view.get());
    subviews_.erase(subviews_.begin() + at);
    if (index > at) --index;
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), keep);
    setNeedsLayout();
    return;
  }
  view->willMoveToSuperview(this);
  view->notifyWindowChange(oldWindow, newWindow, true);
  if (view->superview_) {
    View* old = view->superview_;
    old->willRemoveSubview(view.get());
    old->subviews_.erase(old->subviews_.begin() + old->indexOf(view.get()));
    old->setNeedsLayout();
  }
  view->superview_ = this;
  subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), keep);
  view->setNeedsLayout();
  setNeedsLayout();
  didAddSubview(view.get());
  view->didMoveToSuperview();
  view->notifyWindowChange(oldWindow, newWindow, false);
}

void View::addSubview(const ViewPtr& view) { insertAt(view, subviews_.size()); }

void View::insertSubview(const ViewPtr& view, std::size_t index) { insertAt(view, index); }

void View::insertSubviewAbove(const ViewPtr& view, const View* sibling) {
  const std::size_t i = indexOf(sibling);
  insertAt(view, i == subviews_.size() ? subviews_.size() : i + 1);
}

void View::insertSubviewBelow(const ViewPtr& view, const View* sibling) {
  const std::size_t i = indexOf(sibling);
  insertAt(view, i == subviews_.size() ? 0 : i);
}

void View::bringSubviewToFront(const View* view) {
  const std::size_t i = indexOf(view);
  if (i == subviews_.size()) return;
  ViewPtr keep = subviews_[i];
  subviews_.erase(subviews_.begin() + i);
  subviews_.push_back(keep);
}

void View::sendSubviewToBack(const View* view) {
  const std::size_t i = indexOf(view);
  if (i == subviews_.size()) return;
  ViewPtr keep = subviews_[i];
  subviews_.erase(subviews_.begin() + i);
  subviews_.insert(subviews_.begin(), keep);
}

void View::exchangeSubviews(std::size_t a, std::size_t b) {
  if (a < subviews_.size() && b < subviews_.size()) std::swap(subviews_[a], subviews_[b]);
}

void View::removeFromSuperview() {
  View* old = superview_;
  if (!old) return;
  ViewPtr keep = old->subviews_[old->indexOf(this)];
  Window* oldWindow = window();
  if (Responder* first = Responder::currentFirstResponder()) {
    if (auto* v = dynamic_cast<View*>(first); v && v->isDescendantOf(this)) v->resignFirstResponder();
  }
  willMoveToSuperview(nullptr);
  notifyWindowChange(oldWindow, nullptr, true);
  old->willRemoveSubview(this);
  old->subviews_.erase(old->subviews_.begin() + old->indexOf(this));
  superview_ = nullptr;
  old->setNeedsLayout();
  didMoveToSuperview();
  notifyWindowChange(oldWindow, nullptr, false);
}

bool View::isDescendantOf(const View* view) const {
  for (const View* v = this; v; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

View* View::viewWithTag(long tag) {
  if (tag_ == tag) return this;
  for (auto& sub : subviews_) {
    if (View* v = sub->viewWithTag(tag)) return v;
  }
  return nullptr;
}

// --- Layout ----------------------------------------------------------------------------

void View::setNeedsLayout() {
  if (needsLayout_) return;
  needsLayout_ = true;
  if (Window* w = window()) w->scheduleLayoutPass();
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    needsLayout_ = false;
    if (controller_) controller_->viewWillLayoutSubviews();
    layoutSubviews();
    if (controller_) controller_->viewDidLayoutSubviews();
  }
  // Subviews may be added or removed while laying out.
  auto subs = subviews_;
  for (auto& sub : subs) {
    if (sub->superview_ == this) sub->layoutIfNeeded();
  }
}

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
  const Size s = sizeThatFits(bounds_.size);
  Rect f = frame();
  f.size = s;
  setFrame(f);
}

void View::invalidateIntrinsicContentSize() {
  setNeedsLayout();
  if (superview_) superview_->setNeedsLayout();
}

// --- Coordinates -----------------------------------------------------------------------

AffineTransform View::transformToWindow() const {
  AffineTransform t;
  for (const View* v = this; v; v = v->superview_) {
    if (!v->superview_ && dynamic_cast<const Window*>(v)) {
      // The window's own bounds origin still shifts its content.
      t = t.concat(AffineTransform::translation(-v->bounds_.x(), -v->bounds_.y()));
      break;
    }
    const AffineTransform local = AffineTransform::translation(-v->bounds_.x() - v->bounds_.width() / 2,
                                                              -v->bounds_.y() - v->bounds_.height() / 2)
                                      .concat(v->transform_)
                                      .concat(AffineTransform::translation(v->center_.x, v->center_.y));
    t = t.concat(local);
  }
  return t;
}

Point View::convertPointToView(Point p, const View* view) const {
  const Point w = transformToWindow().apply(p);
  return view ? view->transformToWindow().inverted().apply(w) : w;
}

Point View::convertPointFromView(Point p, const View* view) const {
  const Point w = view ? view->transformToWindow().apply(p) : p;
  return transformToWindow().inverted().apply(w);
}

Rect View::convertRectToView(const Rect& r, const View* view) const {
  AffineTransform t = transformToWindow();
  if (view) t = t.concat(view->transformToWindow().inverted());
  return t.apply(r);
}

Rect View::convertRectFromView(const Rect& r, const View* view) const {
  AffineTransform t = view ? view->transformToWindow() : AffineTransform{};
  t = t.concat(transformToWindow().inverted());
  return t.apply(r);
}

// --- Hit testing and events ----------------------------------------------------------------

bool View::pointInside(Point p) const { return bounds_.contains(p); }

View* View::hitTest(Point p) {
  if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
  if (!pointInside(p)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* sub = it->get();
    const AffineTransform toSub = AffineTransform::translation(-sub->center_.x, -sub->center_.y)
                                      .concat(sub->transform_.inverted())
                                      .concat(AffineTransform::translation(sub->bounds_.x() + sub->bounds_.width() / 2,
                                                                           sub->bounds_.y() + sub->bounds_.height() / 2));
    if (View* hit = sub->hitTest(toSub.apply(p))) return hit;
  }
  return this;
}

bool View::endEditing(bool force) {
  Responder* first = Responder::currentFirstResponder();
  auto* v = dynamic_cast<View*>(first);
  if (!v || !v->isDescendantOf(this)) return true;
  if (v->resignFirstResponder()) return true;
  if (force) Responder::forceResignFirstResponder();
  return force;
}

Responder* View::nextResponder() const {
  if (controller_) return controller_;
  return superview_;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!recognizer) return;
  if (View* old = recognizer->view(); old && old != this) old->removeGestureRecognizer(recognizer.get());
  if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
  recognizers_.push_back(recognizer);
  recognizer->setView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                         [&](const auto& r) { return r.get() == recognizer; });
  if (it == recognizers_.end()) return;
  (*it)->setView(nullptr);
  recognizers_.erase(it);
}

void View::draw(GraphicsContext&, const Rect&) {}

// --- Layer -----------------------------------------------------------------------------------

void Layer::setCornerRadius(double r) { cornerRadius_ = std::max(0.0, r); }
void Layer::setBorderWidth(double w) { borderWidth_ = std::max(0.0, w); }
void Layer::setBorderColor(Color c) {
  if (c == borderColor_) return;
  owner_.willChangeAnimatable(int(Prop::BorderColor));
  borderColor_ = std::move(c);
  owner_.didChangeAnimatable(int(Prop::BorderColor));
}
bool Layer::masksToBounds() const { return owner_.clipsToBounds(); }
void Layer::setMasksToBounds(bool masks) { owner_.setClipsToBounds(masks); }
void Layer::setContents(std::shared_ptr<const Image> image) { contents_ = std::move(image); }

}  // namespace ui
