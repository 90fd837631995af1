/*
 * Draws the spinner as twelve fading spokes whose bright one is picked from the clock at each
 * draw, so no rotation state is stored. Starting and stopping only change a flag and the hidden
 * state.
 */
#include "platform/ui/ActivityIndicator.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style) : style_(style) {
  setStyle(style);
  setUserInteractionEnabled(false);
  setOpaque(false);
  const Size s = sizeThatFits({});
  setFrame({0, 0, s.width, s.height});
  // Matches the initial state, stopped with hidesWhenStopped_ true.
  setHidden(true);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle s) {
  style_ = s;
  color_ = s == ActivityIndicatorStyle::Gray ? Color::grayColor() : Color::whiteColor();
  invalidateIntrinsicContentSize();
}

void ActivityIndicator::setHidesWhenStopped(bool h) {
  hidesWhenStopped_ = h;
  // Applies at once to a stopped spinner; a running one stays visible until stopAnimating() reads
  // the flag.
  if (!animating_) setHidden(h);
}

void ActivityIndicator::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicator::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicator::sizeThatFits(Size) const {
  return style_ == ActivityIndicatorStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicator::draw(GraphicsContext& ctx, const Rect&) {
  const Rect b = bounds();
  const double r = std::min(b.width(), b.height()) / 2;
  const Point c = b.center();
  // Twelve spokes; the bright one turns once a second while animating.
  const double t = animating_ ? foundation::toSeconds(foundation::Clock::current().now().time_since_epoch()) : 0;
  const int lead = int(std::floor(t * 12)) % 12;
  ctx.setLineWidth(std::max(1.5, r / 5));
  for (int i = 0; i < 12; ++i) {
    const double a = i * M_PI / 6 - M_PI / 2;
    // Steps since the bright spoke passed, 0 to 11. With lead 3, spoke 2 has age 1 and alpha
    // factor 13/14, while spoke 4 has age 11 and keeps 3/14.
    const int age = (lead - i + 12) % 12;
    ctx.setStrokeColor(color_.withAlpha(color_.alpha * (1.0 - age / 14.0)));
    ctx.beginPath();
    ctx.moveTo({c.x + std::cos(a) * r * 0.45, c.y + std::sin(a) * r * 0.45});
    ctx.lineTo({c.x + std::cos(a) * r * 0.9, c.y + std::sin(a) * r * 0.9});
    ctx.strokePath();
  }
}

}  // namespace ui
