/*
 * Flips a boolean when a tracked touch lifts inside, and paints it at a fixed size. Both the
 * constructor and setFrame replace the given size, so draw can use constant geometry.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/GraphicsContext.h"

namespace ui {

Switch::Switch() : Switch(Rect{0, 0, 51, 31}) {}
Switch::Switch(const Rect& frame) : Control(Rect{frame.origin, {51, 31}}) { setBackgroundColor(Color::clearColor()); }

void Switch::setFrame(const Rect& frame) { Control::setFrame({frame.origin, {51, 31}}); }

void Switch::setOn(bool on, bool) {
  on_ = on;
  setNeedsDisplay();
}
void Switch::setOnTintColor(Color c) {
  onTint_ = std::move(c);
  setNeedsDisplay();
}
void Switch::setThumbTintColor(Color c) {
  thumbTint_ = std::move(c);
  setNeedsDisplay();
}

void Switch::touchesEnded(const TouchSet& touches) {
  // Read before Control handles the lift, which may end tracking.
  const bool inside = isTracking() && isTouchInside();
  Control::touchesEnded(touches);
  if (!inside || !isEnabled()) return;
  setOn(!on_, true);
  // Sent after the flip, so handlers read the new state.
  sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::draw(GraphicsContext& ctx, const Rect& rect) {
  Control::draw(ctx, rect);
  const Rect b{0, 0, 51, 31};
  if (on_) {
    ctx.setFillColor(isEnabled() ? onTint_ : onTint_.withAlpha(0.5));
    ctx.fillRoundedRect(b, 15.5);
  } else {
    ctx.setFillColor(Color::whiteColor());
    ctx.fillRoundedRect(b, 15.5);
    ctx.setStrokeColor(Color::white(0.9));
    ctx.setLineWidth(1.5);
    // Inset by half the line width to keep the stroke inside, with the radius reduced to match.
    ctx.strokeRoundedRect(b.insetBy(0.75, 0.75), 14.75);
  }
  // Leaves 2 points at either end: 51 - 27 - 2 = 22 when on.
  const Rect thumb{on_ ? 22.0 : 2.0, 2, 27, 27};
  ctx.setFillColor(Color::rgba(0, 0, 0, 0.15));
  ctx.fillEllipse(thumb.offsetBy(0, 1));
  ctx.setFillColor(thumbTint_);
  ctx.fillEllipse(thumb);
}

}  // namespace ui
