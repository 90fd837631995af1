/*
 * Keeps a list of segments and one selected index, and turns lifted taps into selection changes.
 * rectForSegment supplies the geometry for both hit testing and drawing, so a touch lands on the
 * segment drawn there. No layout is cached: each rectangle is worked out afresh from the stored
 * widths and the current bounds. Insertion and removal move the selected index along with its
 * segment.
 */
#include "platform/ui/SegmentedControl.h"

#include <algorithm>

#include "platform/foundation/Timer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Touch.h"

namespace ui {

SegmentedControl::SegmentedControl(std::vector<std::string> items) : Control(Rect{0, 0, 0, 29}) {
  setBackgroundColor(Color::clearColor());
  for (auto& t : items) segments_.push_back({std::move(t), 0, true});
  // The segments must be in place first, because the fitting width is summed from them.
  setFrame({0, 0, sizeThatFits({}).width, 29});
}

void SegmentedControl::setSelectedSegmentIndex(long index, bool) {
  // An index outside the list clears the selection; a disabled segment may still be selected from
  // code.
  selected_ = index >= 0 && index < numberOfSegments() ? index : -1;
  setNeedsDisplay();
}

void SegmentedControl::insertSegment(std::string title, long index) {
  index = std::clamp(index, 0L, numberOfSegments());
  segments_.insert(segments_.begin() + index, Segment{std::move(title), 0, true});
  // The same segment stays selected: with 1 selected, inserting at 0 or 1 makes it 2, while
  // inserting at 2 leaves it. A selection of -1 is below the clamped index and never moves.
  if (selected_ >= index) ++selected_;
  setNeedsDisplay();
}

void SegmentedControl::removeSegment(long index) {
  if (index < 0 || index >= numberOfSegments()) return;
  segments_.erase(segments_.begin() + index);
  if (selected_ == index) selected_ = -1;
  else if (selected_ > index) --selected_;
  setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
  segments_.clear();
  selected_ = -1;
  setNeedsDisplay();
}

void SegmentedControl::setTitle(std::string title, long index) {
  if (index >= 0 && index < numberOfSegments()) segments_[std::size_t(index)].title = std::move(title);
  setNeedsDisplay();
}

std::string SegmentedControl::titleForSegment(long index) const {
  return index >= 0 && index < numberOfSegments() ? segments_[std::size_t(index)].title : std::string();
}

void SegmentedControl::setWidth(double width, long index) {
  if (index >= 0 && index < numberOfSegments()) segments_[std::size_t(index)].width = std::max(0.0, width);
  setNeedsDisplay();
}

double SegmentedControl::widthForSegment(long index) const {
  return index >= 0 && index < numberOfSegments() ? segments_[std::size_t(index)].width : 0;
}

void SegmentedControl::setEnabled(bool enabled, long index) {
  if (index >= 0 && index < numberOfSegments()) segments_[std::size_t(index)].enabled = enabled;
  setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegment(long index) const {
  return index >= 0 && index < numberOfSegments() && segments_[std::size_t(index)].enabled;
}

void SegmentedControl::setTitleTextAttributes(TextAttributes attributes, ControlState state) {
  attributes_[state] = std::move(attributes);
  setNeedsDisplay();
}

TextAttributes SegmentedControl::titleTextAttributes(ControlState state) const {
  TextAttributes a;
  a.font = Font::systemFont(13);
  // Later merges are laid over earlier ones: the 13-point default font, then Normal, then the
  // requested state, so a state needs to hold just its differences.
  if (auto it = attributes_.find(ControlStates::Normal); it != attributes_.end()) a.merge(it->second);
  if (state != ControlStates::Normal) {
    if (auto it = attributes_.find(state); it != attributes_.end()) a.merge(it->second);
  }
  return a;
}

Rect SegmentedControl::rectForSegment(long index) const {
  if (index < 0 || index >= numberOfSegments()) return {};
  double fixed = 0;
  long flexible = 0;
  for (const auto& s : segments_) {
    if (s.width > 0) fixed += s.width;
    else ++flexible;
  }
  // Flexible segments split what the fixed ones leave. With bounds 320 wide and widths 120, 0, 0
  // the share is 100, so segment 2 starts at 220. When the fixed widths use up the bounds, the
  // share is 0.
  const double share = flexible > 0 ? std::max(0.0, bounds().width() - fixed) / double(flexible) : 0;
  double x = 0;
  for (long i = 0; i < index; ++i) x += segments_[std::size_t(i)].width > 0 ? segments_[std::size_t(i)].width : share;
  const double w = segments_[std::size_t(index)].width > 0 ? segments_[std::size_t(index)].width : share;
  return {x, 0, w, bounds().height()};
}

long SegmentedControl::segmentAtX(double x) const {
  for (long i = 0; i < numberOfSegments(); ++i) {
    const Rect r = rectForSegment(i);
    // The right edge belongs to the next segment, so a shared border gives one answer and a
    // zero-width segment is never hit.
    if (x >= r.minX() && x < r.maxX()) return i;
  }
  return -1;
}

void SegmentedControl::touchesEnded(const TouchSet& touches) {
  // Read before Control handles the lift, so that the decision uses the state from during the
  // touch.
  const bool inside = isTracking() && isTouchInside();
  Control::touchesEnded(touches);
  if (!inside || !isEnabled() || touches.empty()) return;
  const long i = segmentAtX(touches.front()->locationInView(this).x);
  // Also covers a touch outside the segments: index -1 counts as not enabled.
  if (!isEnabledForSegment(i)) return;
  if (i == selected_ && !momentary_) return;
  selected_ = i;
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEvent::ValueChanged);
  // Cleared after the actions are sent, so handlers can still read which segment was tapped.
  if (momentary_) selected_ = -1;
}

Size SegmentedControl::sizeThatFits(Size) const {
  double w = 0;
  for (const auto& s : segments_) {
    w += s.width > 0 ? s.width : std::max(44.0, TextLayout::measure(s.title, Font::systemFont(13), 0, 1).width + 20);
  }
  return {w, 29};
}

void SegmentedControl::draw(GraphicsContext& ctx, const Rect& rect) {
  Control::draw(ctx, rect);
  const Color tint = tintColor();
  const Rect b = bounds();
  for (long i = 0; i < numberOfSegments(); ++i) {
    const Rect r = rectForSegment(i);
    const bool sel = i == selected_;
    if (sel) {
      ctx.setFillColor(tint);
      ctx.fillRect(r);
    }
    TextAttributes a = titleTextAttributes(sel ? ControlStates::Selected : ControlStates::Normal);
    if (!a.foregroundColor) a.foregroundColor = sel ? Color::whiteColor() : tint;
    // Follows the colour fallback, since there must be a colour to fade.
    if (!isEnabledForSegment(i)) a.foregroundColor = a.foregroundColor->withAlpha(0.4);
    TextLayoutOptions o;
    o.width = r.width();
    o.numberOfLines = 1;
    o.alignment = TextAlignment::Center;
    o.lineBreakMode = LineBreakMode::TruncatingTail;
    const AttributedString title(segments_[std::size_t(i)].title, a);
    const Size s = TextLayout::measure(title, o);
    ctx.drawText(title, {r.x(), r.y() + (r.height() - s.height) / 2, r.width(), s.height}, o);
    if (i > 0) {
      ctx.setFillColor(tint);
      ctx.fillRect({r.x(), 0, 1, b.height()});
    }
  }
  ctx.setStrokeColor(tint);
  ctx.setLineWidth(1);
  ctx.strokeRoundedRect(b.insetBy(0.5, 0.5), 4);
}

}  // namespace ui
