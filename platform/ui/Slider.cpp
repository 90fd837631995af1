/*
 * Maps a value range onto thumb positions and back. thumbRectForBounds turns the value into a
 * place and valueAt inverts it for a touch; drawing and hit testing use the same two rectangle
 * methods, so an override changes them together. Each touch handler lets Control act first, then
 * passes the touch to a tracking step. The result of beginTracking is kept in dragging_, which
 * gates the later steps.
 */
#include "platform/ui/Slider.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
constexpr double kThumb = 28;
// A missing or null image for the state falls back to the Normal one; a null result makes draw use
// plain shapes.
std::shared_ptr<const Image> forState(const std::map<ControlState, std::shared_ptr<const Image>>& m, ControlState s) {
  if (auto it = m.find(s); it != m.end() && it->second) return it->second;
  if (auto it = m.find(ControlStates::Normal); it != m.end()) return it->second;
  return nullptr;
}
}  // namespace

Slider::Slider() : Slider(Rect{0, 0, 118, 31}) {}
Slider::Slider(const Rect& frame) : Control(frame) { setBackgroundColor(Color::clearColor()); }

void Slider::setValue(double value, bool) {
  // std::clamp needs an upper bound that is not below the lower one.
  value_ = std::clamp(value, min_, std::max(min_, max_));
  setNeedsDisplay();
}
void Slider::setMinimumValue(double v) {
  min_ = v;
  // Pushes the other end along so the range does not invert: with 0...1 and value 0.5, a new
  // minimum of 2 gives 2...2 and value 2.
  if (max_ < min_) max_ = min_;
  setValue(value_);
}
void Slider::setMaximumValue(double v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  setValue(value_);
}
void Slider::setThumbImage(std::shared_ptr<const Image> image, ControlState state) {
  thumbImages_[state] = std::move(image);
  setNeedsDisplay();
}
std::shared_ptr<const Image> Slider::thumbImageForState(ControlState state) const { return forState(thumbImages_, state); }
void Slider::setMinimumTrackImage(std::shared_ptr<const Image> image, ControlState state) {
  minTrackImages_[state] = std::move(image);
}
void Slider::setMaximumTrackImage(std::shared_ptr<const Image> image, ControlState state) {
  maxTrackImages_[state] = std::move(image);
}

Rect Slider::trackRectForBounds(const Rect& b) const { return {2, (b.height() - 2) / 2, b.width() - 4, 2}; }

Rect Slider::thumbRectForBounds(const Rect& b, const Rect& track, double value) const {
  Size s{kThumb, kThumb};
  if (auto img = thumbImageForState(state())) s = img->size();
  // An empty range would divide by zero, so the thumb sits at the left end instead.
  const double f = max_ > min_ ? (value - min_) / (max_ - min_) : 0;
  // The 2 and 4 undo the track's inset, letting the thumb travel edge to edge: a slider 118 wide
  // with a 28-point thumb leaves 90 of travel, so a fraction of 0.5 gives x 45.
  const double x = track.minX() - 2 + f * (track.width() + 4 - s.width);
  return {x, (b.height() - s.height) / 2, s.width, s.height};
}

double Slider::valueAt(const Touch& touch) const {
  const Rect track = trackRectForBounds(bounds());
  const Rect thumb = thumbRectForBounds(bounds(), track, value_);
  const double usable = track.width() + 4 - thumb.width();
  if (usable <= 0) return value_;
  // Places the thumb's centre under the finger: in a slider 118 wide with a 28-point thumb, x 59
  // gives (59 - 0 - 14) / 90 = 0.5.
  const double f = (touch.locationInView(this).x - (track.minX() - 2) - thumb.width() / 2) / usable;
  return min_ + std::clamp(f, 0.0, 1.0) * (max_ - min_);
}

bool Slider::beginTracking(const Touch& touch) {
  const Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value_);
  // The negative inset widens the touch area by 10 points a side, so a 28-point thumb answers over
  // 48.
  return thumb.insetBy(-10, -10).contains(touch.locationInView(this));
}

bool Slider::continueTracking(const Touch& touch) {
  const double v = valueAt(touch);
  if (v != value_) {
    setValue(v);
    if (continuous_) sendActionsForControlEvents(ControlEvent::ValueChanged);
  }
  return true;
}

void Slider::endTracking(const Touch*) {
  // Continuous mode has already reported the changes; otherwise a drag that comes back to its
  // starting value sends nothing.
  if (!continuous_ && value_ != valueAtBegin_) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Slider::cancelTracking() {}

void Slider::touchesBegan(const TouchSet& t) {
  Control::touchesBegan(t);
  if (!isEnabled() || t.empty()) return;
  valueAtBegin_ = value_;
  dragging_ = beginTracking(*t.front());
}

void Slider::touchesMoved(const TouchSet& t) {
  Control::touchesMoved(t);
  if (dragging_ && !t.empty()) dragging_ = continueTracking(*t.front());
}

void Slider::touchesEnded(const TouchSet& t) {
  Control::touchesEnded(t);
  if (!dragging_) return;
  dragging_ = false;
  // Overrides of endTracking must accept null.
  endTracking(t.empty() ? nullptr : t.front().get());
}

void Slider::touchesCancelled(const TouchSet& t) {
  Control::touchesCancelled(t);
  if (!dragging_) return;
  dragging_ = false;
  cancelTracking();
}

void Slider::draw(GraphicsContext& ctx, const Rect& rect) {
  Control::draw(ctx, rect);
  const Rect track = trackRectForBounds(bounds());
  const Rect thumb = thumbRectForBounds(bounds(), track, value_);
  const double split = thumb.midX();
  if (auto img = forState(minTrackImages_, state())) ctx.drawImage(*img, {track.x(), track.y(), split - track.x(), track.height()});
  else {
    ctx.setFillColor(minTint_);
    ctx.fillRoundedRect({track.x(), track.y(), split - track.x(), track.height()}, 1);
  }
  if (auto img = forState(maxTrackImages_, state())) ctx.drawImage(*img, {split, track.y(), track.maxX() - split, track.height()});
  else {
    ctx.setFillColor(maxTint_);
    ctx.fillRoundedRect({split, track.y(), track.maxX() - split, track.height()}, 1);
  }
  if (auto img = thumbImageForState(state())) {
    ctx.drawImage(*img, thumb);
  } else {
    ctx.setFillColor(Color::rgba(0, 0, 0, 0.15));
    ctx.fillEllipse(thumb.offsetBy(0, 1));
    ctx.setFillColor(Color::whiteColor());
    ctx.fillEllipse(thumb);
  }
}

}  // namespace ui
