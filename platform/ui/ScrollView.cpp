/*
 * Scrolls by moving the origin of the view's bounds. Drags, wheel steps and timed motions all end
 * in setBounds, where offsetChanged tells the subclass hook, the refresh header and footer and
 * then the delegate. handlePan follows the finger and, on release, picks a target and starts a
 * deceleration; an animated setContentOffset starts an animation. Both share one motion state,
 * driven by a repeating tick and closed by endMotion, so starting one replaces the other.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/RefreshComponent.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
constexpr double kAnimationSeconds = 0.3;
constexpr double kTickSeconds = 1.0 / 60;
// Below this speed (points per second) a released drag does not coast.
constexpr double kMinimumCoastSpeed = 20;
// A paging flick turns the page above this speed (points per second).
constexpr double kPageFlickSpeed = 300;

// Progress comes from this clock and not from counting ticks, so a late tick jumps to where the
// motion should be by then.
double clockSeconds() {
  return foundation::toSeconds(foundation::Clock::current().now().time_since_epoch());
}
// Cubic curves from 0 to 1. Halfway through its time easeOut has covered 0.875 of the way, while
// easeInOut has covered 0.5.
double easeOut(double t) { return 1 - (1 - t) * (1 - t) * (1 - t); }
double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }
}  // namespace

ScrollView::ScrollView() { commonInit(); }
ScrollView::ScrollView(const Rect& frame) : View(frame) { commonInit(); }

ScrollView::~ScrollView() {
  if (tick_) tick_->invalidate();
  if (endTimer_) endTimer_->invalidate();
}

void ScrollView::commonInit() {
  setClipsToBounds(true);
  pan_ = std::make_shared<PanGestureRecognizer>();
  pan_->setPushesTrackingMode(true);
  pan_->setMaximumNumberOfTouches(1);
  // The closures hold a plain this: a shared pointer would form a cycle through pan_, and no weak
  // one can be had while the constructor runs.
  pan_->addTarget([this](GestureRecognizer&) { handlePan(); });
  pan_->shouldBegin = [this](GestureRecognizer&) {
    return scrollEnabled_ && panShouldBegin(pan_->translationInView(this));
  };
  addGestureRecognizer(pan_);
}

void ScrollView::setScrollEnabled(bool on) {
  scrollEnabled_ = on;
  pan_->setEnabled(on);
}

void ScrollView::setContentSize(Size size) {
  if (size == contentSize_) return;
  contentSize_ = size;
  if (header_) header_->scrollViewContentSizeDidChange();
  if (footer_) footer_->scrollViewContentSizeDidChange();
  setNeedsLayout();
}

void ScrollView::setContentInset(EdgeInsets inset) {
  if (inset == contentInset_) return;
  contentInset_ = inset;
  setNeedsLayout();
}

// Neither clamps the offset nor stops a running motion, since motionTick itself moves the view
// through here.
void ScrollView::setContentOffset(Point offset) {
  Rect b = bounds();
  b.origin = offset;
  setBounds(b);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  if (!animated) {
    // Without this the next tick would overwrite the new offset. The interrupted motion ends
    // without a delegate call.
    stopScrolling();
    setContentOffset(offset);
    return;
  }
  beginMotion(Motion::Animation, offset, kAnimationSeconds);
}

void ScrollView::setBounds(const Rect& b) {
  const Point old = bounds().origin;
  View::setBounds(b);
  // Compared here so that a direct change of bounds is reported like a scroll, while a mere resize
  // is not.
  if (!(bounds().origin == old)) offsetChanged();
}

void ScrollView::offsetChanged() {
  // A listener may set the offset again from its callback: the view moves, but no nested round of
  // notifications starts.
  if (inOffsetChange_) return;
  inOffsetChange_ = true;
  contentOffsetDidChange();
  if (header_) header_->scrollViewContentOffsetDidChange();
  if (footer_) footer_->scrollViewContentOffsetDidChange();
  tellDelegate([this](ScrollViewDelegate& d) { d.scrollViewDidScroll(*this); });
  inOffsetChange_ = false;
}

void ScrollView::tellDelegate(const std::function<void(ScrollViewDelegate&)>& call) {
  if (auto d = delegate_.lock()) call(*d);
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
  const Point min = minimumContentOffset();
  // Content 1000 high with a bottom inset of 49 in a 667 high view stops at 382. Content shorter
  // than the view would give a negative result, so the minimum wins; this also keeps the low bound
  // at or below the high one, as std::clamp requires.
  return {std::max(min.x, contentSize_.width + contentInset_.right - bounds().width()),
          std::max(min.y, contentSize_.height + contentInset_.bottom - bounds().height())};
}

bool ScrollView::canScrollVertically() const {
  return alwaysBounceVertical_ ||
         contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height() + 0.5;
}

bool ScrollView::canScrollHorizontally() const {
  return alwaysBounceHorizontal_ ||
         contentSize_.width + contentInset_.left + contentInset_.right > bounds().width() + 0.5;
}

Point ScrollView::clampOffset(Point p) const {
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

Point ScrollView::rubberBand(Point p) const {
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  // Past an edge the content follows at half the distance: with a minimum of 0, an offset of -80
  // becomes -40. Without bouncing it stops at the edge.
  auto band = [this](double v, double a, double b) {
    if (!bounces_) return std::clamp(v, a, b);
    if (v < a) return a - (a - v) / 2;
    if (v > b) return b + (v - b) / 2;
    return v;
  };
  return {band(p.x, lo.x, hi.x), band(p.y, lo.y, hi.y)};
}

bool ScrollView::panShouldBegin(Point) { return true; }

void ScrollView::handlePan() {
  const Point t = pan_->translationInView(this);
  switch (pan_->state()) {
    case GestureState::Began: {
      // Stopped before the start offset is read, or a running motion would go on moving the view
      // under the finger. The case then falls through to apply the translation made so far.
      stopScrolling();
      dragStartOffset_ = contentOffset();
      tracking_ = dragging_ = true;
      if (keyboardDismissOnDrag_) {
        if (Window* w = window()) w->endEditing(true);
      }
      tellDelegate([this](ScrollViewDelegate& d) { d.scrollViewWillBeginDragging(*this); });
      [[fallthrough]];
    }
    case GestureState::Changed: {
      // Worked out from the start of the drag each time, so rubberBand's halving is not applied
      // again to an offset it has already halved.
      Point p = dragStartOffset_;
      if (canScrollHorizontally()) p.x -= t.x;
      if (canScrollVertically()) p.y -= t.y;
      // The axis is chosen anew at each change from the whole translation: (30, 10) holds y at its
      // start, and a tie holds x.
      if (directionalLock_) {
        if (std::fabs(t.x) > std::fabs(t.y)) p.y = dragStartOffset_.y;
        else p.x = dragStartOffset_.x;
      }
      setContentOffset(rubberBand(p));
      break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
      // A cancelled pan keeps zero velocity: it does not coast, but still settles on a page or
      // comes back inside the limits.
      Point v{0, 0};
      if (pan_->state() == GestureState::Ended) {
        const Point pv = pan_->velocityInView(this);
        if (canScrollHorizontally()) v.x = -pv.x;
        if (canScrollVertically()) v.y = -pv.y;
      }
      tracking_ = dragging_ = false;
      if (header_) header_->scrollViewDidEndDragging();
      if (footer_) footer_->scrollViewDidEndDragging();
      // Read after the header and footer have been told, so that an offset they change counts as
      // the start.
      const Point from = contentOffset();
      Point target = from;
      // The rate is the share of speed left after one second, so a coast covers speed / k in all:
      // a rate of 0.1 gives k of about 2.3, and 1000 points per second travel about 434 points.
      // The clamp keeps the logarithm finite and k above zero.
      const double k = -std::log(std::clamp(decelerationRate_, 0.001, 0.999));
      if (pagingEnabled_) {
        target = pageTarget(from, v);
      } else {
        if (std::hypot(v.x, v.y) >= kMinimumCoastSpeed) target = {from.x + v.x / k, from.y + v.y / k};
        target = clampOffset(target);
      }
      // The delegate gets the velocity in points per millisecond and may change the target, which
      // is not clamped again afterwards.
      tellDelegate([&](ScrollViewDelegate& d) { d.scrollViewWillEndDragging(*this, {v.x / 1000, v.y / 1000}, &target); });
      const bool decelerate = std::hypot(target.x - from.x, target.y - from.y) > 0.5;
      tellDelegate([&](ScrollViewDelegate& d) { d.scrollViewDidEndDragging(*this, decelerate); });
      if (!decelerate) {
        if (!(contentOffset() == target)) setContentOffset(target);
        break;
      }
      decelerating_ = true;
      tellDelegate([this](ScrollViewDelegate& d) { d.scrollViewWillBeginDecelerating(*this); });
      double seconds = kAnimationSeconds;
      const double speed = std::hypot(v.x, v.y);
      const bool outside = !(clampOffset(from) == from);
      // The time for the speed to decay to 10 points per second: at 1000 with k of about 2.3 that
      // is 2 seconds. Paging, slow releases and returns from beyond an edge keep the short
      // default.
      if (!pagingEnabled_ && !outside && speed > 50) seconds = std::clamp(std::log(speed / 10) / k, kAnimationSeconds, 2.5);
      beginMotion(Motion::Deceleration, target, seconds);
      break;
    }
    default:
      break;
  }
}

Point ScrollView::pageTarget(Point from, Point v) const {
  const double w = bounds().width(), h = bounds().height();
  // With pages of 375 and an offset of 500 the position is 1.33: a slow release goes back to 375,
  // a flick forward goes on to 750, and a flick back lands on 375. The 1e-9 keeps rounding noise
  // on an exact page from turning one more. An empty view keeps its offset.
  auto page = [](double offset, double velocity, double size, double start) {
    if (size <= 0) return offset;
    const double exact = (offset - start) / size;
    double index = std::round(exact);
    if (velocity > kPageFlickSpeed) index = std::ceil(exact - 1e-9);
    else if (velocity < -kPageFlickSpeed) index = std::floor(exact + 1e-9);
    return start + index * size;
  };
  Point p{page(from.x, v.x, w, 0), page(from.y, v.y, h, 0)};
  return clampOffset(p);
}

void ScrollView::beginMotion(Motion kind, Point target, double seconds) {
  const Motion previous = motion_;
  if (tick_) tick_->invalidate();
  if (endTimer_) endTimer_->invalidate();
  tick_.reset();
  endTimer_.reset();
  // A deceleration replaced by an animation is over, though its end is not reported to the
  // delegate.
  if (previous == Motion::Deceleration && kind != Motion::Deceleration) decelerating_ = false;
  motion_ = kind;
  motionFrom_ = contentOffset();
  motionTo_ = target;
  motionStart_ = clockSeconds();
  motionSeconds_ = seconds;
  // Needs a view owned by a shared_ptr, as shared_from_this() throws otherwise. The timers hold it
  // weakly, so a running motion does not keep the view alive.
  std::weak_ptr<ScrollView> weak = weakAs<ScrollView>();
  tick_ = foundation::Timer::scheduledSeconds(
      kTickSeconds, true,
      [weak](foundation::Timer&) {
        if (auto self = weak.lock()) self->motionTick();
      },
      foundation::RunLoopMode::Common);
  // Both this timer and a tick at full time can finish the motion; whichever comes second finds
  // none running and does nothing. Common mode lets them fire during tracking too.
  endTimer_ = foundation::Timer::scheduledSeconds(
      seconds, false,
      [weak](foundation::Timer&) {
        if (auto self = weak.lock()) self->endMotion(true);
      },
      foundation::RunLoopMode::Common);
}

void ScrollView::motionTick() {
  if (motion_ == Motion::None) return;
  const double t = motionSeconds_ > 0 ? (clockSeconds() - motionStart_) / motionSeconds_ : 1;
  if (t >= 1) {
    endMotion(true);
    return;
  }
  const double e = motion_ == Motion::Animation ? easeInOut(t) : easeOut(t);
  setContentOffset(Point{motionFrom_.x + (motionTo_.x - motionFrom_.x) * e, motionFrom_.y + (motionTo_.y - motionFrom_.y) * e});
}

void ScrollView::endMotion(bool completed) {
  const Motion kind = motion_;
  if (kind == Motion::None) return;
  // Cleared before the callbacks below, so one that calls stopScrolling returns at once.
  motion_ = Motion::None;
  if (tick_) tick_->invalidate();
  if (endTimer_) endTimer_->invalidate();
  tick_.reset();
  endTimer_.reset();
  if (!completed) {
    decelerating_ = false;
    return;
  }
  // Lands exactly on the target, whatever fraction the last tick reached.
  setContentOffset(motionTo_);
  if (kind == Motion::Deceleration) {
    decelerating_ = false;
    tellDelegate([this](ScrollViewDelegate& d) { d.scrollViewDidEndDecelerating(*this); });
  } else {
    tellDelegate([this](ScrollViewDelegate& d) { d.scrollViewDidEndScrollingAnimation(*this); });
  }
}

void ScrollView::stopScrolling() { endMotion(false); }

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  Point p = contentOffset();
  const Rect b = bounds();
  // A view 600 high at offset 0 moves to 100 to show a rect from 500 to 700. The leading edge is
  // checked last, so it wins when the rect is larger than the view.
  if (rect.maxY() > p.y + b.height()) p.y = rect.maxY() - b.height();
  if (rect.minY() < p.y) p.y = rect.minY();
  if (rect.maxX() > p.x + b.width()) p.x = rect.maxX() - b.width();
  if (rect.minX() < p.x) p.x = rect.minX();
  p = clampOffset(p);
  if (p == contentOffset()) return;
  setContentOffset(p, animated);
}

bool ScrollView::scrollToTop() {
  if (!scrollsToTop_) return false;
  if (auto d = delegate_.lock(); d && !d->scrollViewShouldScrollToTop(*this)) return false;
  setContentOffset({contentOffset().x, -contentInset_.top}, true);
  tellDelegate([this](ScrollViewDelegate& d) { d.scrollViewDidScrollToTop(*this); });
  return true;
}

bool ScrollView::scrollByWheel(double dx, double dy) {
  if (!scrollEnabled_ || dragging_) return false;
  // During an animation the step counts from where the animation was heading, not from the point
  // it has reached.
  const Point from = motion_ == Motion::Animation ? motionTo_ : contentOffset();
  Point p = from;
  if (canScrollHorizontally()) p.x += dx;
  if (canScrollVertically()) p.y += dy;
  p = clampOffset(p);
  // Already at the limit: returns false without touching a running motion.
  if (p == contentOffset()) return false;
  stopScrolling();
  setContentOffset(p);
  return true;
}

void ScrollView::setRefreshHeader(std::shared_ptr<RefreshComponent> header) {
  if (header_) header_->removeFromSuperview();
  header_ = std::move(header);
  // Index 0 places it behind the other subviews.
  if (header_) insertSubview(header_, 0);
}

void ScrollView::setRefreshFooter(std::shared_ptr<RefreshComponent> footer) {
  if (footer_) footer_->removeFromSuperview();
  footer_ = std::move(footer);
  if (footer_) {
    insertSubview(footer_, 0);
    const long count = totalDataCount();
    // A footer added after the data has loaded learns the count here; a negative count is not
    // passed on.
    if (count >= 0) footer_->scrollViewDataReloaded(count);
  }
}

void ScrollView::notifyDataReloaded() {
  const long count = totalDataCount();
  if (header_) header_->scrollViewDataReloaded(count);
  if (footer_) footer_->scrollViewDataReloaded(count);
}

void ScrollView::layoutSubviews() {
  // Covers changes that just ask for layout, such as a new content inset.
  if (header_) header_->scrollViewContentSizeDidChange();
  if (footer_) footer_->scrollViewContentSizeDidChange();
}

void ScrollView::draw(GraphicsContext&, const Rect&) {}

}  // namespace ui
