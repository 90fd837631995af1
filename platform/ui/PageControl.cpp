/*
 * Draws a centred row of dots and turns a tap beside the current one into a step of one page.
 * Setters and taps both redraw, but only a tap sends ValueChanged. touchesEnded and draw work out
 * the same row separately, so their geometry must change together.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
constexpr double kDot = 7;
constexpr double kGap = 9;
}  // namespace

PageControl::PageControl() : PageControl(Rect{0, 0, 0, 37}) {}
PageControl::PageControl(const Rect& frame) : Control(frame) { setBackgroundColor(Color::clearColor()); }

void PageControl::setNumberOfPages(long n) {
  pages_ = std::max(0L, n);
  // Clamps the current page again: going from 5 pages to 3 while on page 4 leaves page 2.
  setCurrentPage(current_);
}

void PageControl::setCurrentPage(long page) {
  // Zero pages are handled apart because std::clamp needs a low bound no greater than the high
  // one.
  current_ = pages_ > 0 ? std::clamp(page, 0L, pages_ - 1) : 0;
  setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool on) {
  hidesForSingle_ = on;
  setNeedsDisplay();
}
void PageControl::setPageIndicatorTintColor(Color c) {
  dotColor_ = std::move(c);
  setNeedsDisplay();
}
void PageControl::setCurrentPageIndicatorTintColor(Color c) {
  currentColor_ = std::move(c);
  setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(long n) {
  // Three pages give 21 + 18 + 20 = 59.
  return {n > 0 ? double(n) * kDot + double(n - 1) * kGap + 20 : 0, 37};
}

void PageControl::touchesEnded(const TouchSet& touches) {
  // Read before the base handler, which may end the tracking.
  const bool inside = isTracking() && isTouchInside();
  Control::touchesEnded(touches);
  if (!inside || !isEnabled() || touches.empty() || !shouldDraw()) return;
  const double total = double(pages_) * kDot + double(pages_ - 1) * kGap;
  const double x0 = (bounds().width() - total) / 2;
  // With width 100, 3 pages and page 1 current, this is 30.5 + 16 + 3.5 = 50, so a tap at 60 moves
  // to page 2.
  const double currentX = x0 + double(current_) * (kDot + kGap) + kDot / 2;
  const long next = touches.front()->locationInView(this).x > currentX ? current_ + 1 : current_ - 1;
  if (next < 0 || next >= pages_) return;
  current_ = next;
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void PageControl::draw(GraphicsContext& ctx, const Rect& rect) {
  Control::draw(ctx, rect);
  if (!shouldDraw()) return;
  const double total = double(pages_) * kDot + double(pages_ - 1) * kGap;
  double x = (bounds().width() - total) / 2;
  const double y = (bounds().height() - kDot) / 2;
  for (long i = 0; i < pages_; ++i, x += kDot + kGap) {
    ctx.setFillColor(i == current_ ? currentColor_ : dotColor_);
    ctx.fillEllipse({x, y, kDot, kDot});
  }
}

}  // namespace ui
