/*
 * Draws and animates the bubble that a slider places above its thumb. The slider first calls
 * popUpSizeForString(), which stores the text and returns a size, then sets the frame and the
 * arrow offset; layoutSubviews() derives the text's rectangle from that size and draw() paints
 * box, arrow and text. The arrow offset is shared by the drawing and by the show and hide scaling,
 * so both refer to the same tip. The delegate supplies the position in the gradient and hears when
 * a hide ends.
 */
#include "wallet/NCValuePopUpView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"

NCValuePopUpView::NCValuePopUpView(const ui::Rect& frame) : ui::View(frame) {
  setUserInteractionEnabled(false);
  setBackgroundColor(ui::Color::clearColor());
}

void NCValuePopUpView::setCornerRadius(double radius) {
  if (radius == cornerRadius_) return;
  cornerRadius_ = radius;
  setNeedsDisplay();
}

// Finds the first key time at or after the offset and blends from the colour before it. With key
// times 0, 0.5 and 1, an offset of 0.25 gives an even mix of the first two colours. Offsets before
// the first key time get the first colour, those after the last get the last.
ui::Color NCValuePopUpView::color() const {
  if (!hasAnimatedColors()) return color_;
  const double t = std::clamp(animationOffset_, 0.0, 1.0);
  const std::size_t n = std::min(animatedColors_.size(), keyTimes_.size());
  if (n == 0) return color_;
  if (t <= keyTimes_.front()) return animatedColors_.front();
  for (std::size_t i = 1; i < n; ++i) {
    if (t <= keyTimes_[i]) {
      const double span = keyTimes_[i] - keyTimes_[i - 1];
      const double local = span > 0 ? (t - keyTimes_[i - 1]) / span : 1;
      return ui::Color::interpolate(animatedColors_[i - 1], animatedColors_[i], local);
    }
  }
  return animatedColors_[n - 1];
}

void NCValuePopUpView::setColor(const ui::Color& color) {
  // The gradient has to go, because color() prefers it over the single colour while it has two or
  // more colours.
  animatedColors_.clear();
  keyTimes_.clear();
  color_ = color;
  setNeedsDisplay();
}

ui::Color NCValuePopUpView::opaqueColor() const { return color().withAlpha(1); }

void NCValuePopUpView::setTextColor(const ui::Color& color) {
  textColor_ = color;
  ui::TextAttributes a;
  a.foregroundColor = color;
  // Recolours the text already in place; the stored colour serves the strings that setString()
  // builds later.
  text_.addAttributes(a);
  setNeedsDisplay();
}

void NCValuePopUpView::setFont(const ui::Font& font) {
  font_ = font;
  ui::TextAttributes a;
  a.font = font;
  text_.addAttributes(a);
  setNeedsDisplay();
}

void NCValuePopUpView::setString(const std::optional<std::string>& text) {
  if (!text) return;
  ui::TextAttributes a;
  a.foregroundColor = textColor_;
  if (font_) a.font = *font_;
  text_ = ui::AttributedString(*text, a);
  setNeedsDisplay();
}

void NCValuePopUpView::setAnimatedColors(const std::vector<ui::Color>& colors, const std::vector<double>& keyTimes) {
  animatedColors_ = colors;
  keyTimes_ = keyTimes;
  // The gradient stands still; the offset picks its colour.
  if (auto delegate = delegate_.lock()) {
    // The offset is fetched before the delegate is notified, because the slider answers the
    // notification by reading opaqueColor(), which depends on it.
    animationOffset_ = delegate->currentValueOffset();
    delegate->colorAnimationDidStart();
  }
  setNeedsDisplay();
}

void NCValuePopUpView::setArrowCenterOffset(double offset) {
  if (offset == arrowCenterOffset_) return;
  arrowCenterOffset_ = offset;
  setNeedsDisplay();
}

// Measuring replaces the bubble's text. Small texts are raised to 36 by 20 before the margins are
// added: a text of 30 by 27 gives ceil(36 × 1.15) = 42 wide and ceil(27 × 1.1 + 13) = 43 high.
ui::Size NCValuePopUpView::popUpSizeForString(const std::string& text) {
  setString(text);
  ui::TextLayoutOptions options;
  options.defaultFont = font_.value_or(ui::Font::systemFont(15));
  const ui::Size size = ui::TextLayout::measure(text_, options);
  const float w = std::ceil(std::max(static_cast<float>(size.width), 36.0f) * 1.15f);
  const float h = std::ceil(std::max(static_cast<float>(size.height), 20.0f) * 1.1f + static_cast<float>(kArrowLength));
  return {w, h};
}

ui::AffineTransform NCValuePopUpView::scaleAboutArrow(double scale) const {
  // The bubble grows from the tip of its arrow, not from its centre.
  // (The transform applies about the centre; the tip lies offset across and half the height down.)
  const double ax = arrowCenterOffset_;
  const double ay = bounds().height() / 2;
  // Scaling moves the tip towards the centre and the translation puts it back: at height 40 and
  // scale 0.5 the tip goes from 20 to 10 below the centre, and the shift of 10 returns it to 20.
  return ui::AffineTransform::scale(scale, scale)
      .concat(ui::AffineTransform::translation(ax * (1 - scale), ay * (1 - scale)));
}

void NCValuePopUpView::show() {
  // From half size when hidden; from what is on screen while a hide still runs.
  if (alpha() <= 0 && !hasAnimations()) {
    // Sets the starting size outside any animation, so that the spring below has a half-size state
    // to grow from.
    ui::View::performWithoutAnimation([this] { setTransform(scaleAboutArrow(0.5)); });
  }
  ui::AnimationSpec grow;
  grow.duration = 0.4;
  grow.springDamping = 0.5;
  ui::View::animate(grow, [this] { setTransform(ui::AffineTransform::identity()); });
  ui::View::animate(0.1, [this] { setAlpha(1); });
}

void NCValuePopUpView::hide() {
  // The completion may run after the bubble is gone, so it holds the view weakly.
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  ui::View::animate(0.6, [this] { setTransform(scaleAboutArrow(0.5)); });
  ui::View::animate(0.8, [this] { setAlpha(0); },
                    [weak](bool) {
                      auto self = std::static_pointer_cast<NCValuePopUpView>(weak.lock());
                      if (!self) return;
                      // If a show() has raised the alpha again in the meantime, the transform
                      // belongs to that animation and is left alone.
                      if (self->alpha() <= 0) self->setTransform(ui::AffineTransform::identity());
                      if (auto delegate = self->delegate_.lock()) delegate->popUpViewDidHide();
                    });
}

ui::Rect NCValuePopUpView::outlineBox() const {
  const ui::Rect b = bounds();
  // The clamp matters while the bubble is shorter than its arrow, as with the 1 by 1 frame the
  // slider creates it with.
  return {0, 0, b.width(), std::max(0.0, b.height() - kArrowLength)};
}

// The order is tip, left corner, right corner. For bounds of 100 by 53 and an offset of -20 the
// box is 40 high, so the tip is (30, 53) and the corners are (10, 20) and (50, 20). The corners
// lie at half the box's height, inside the box, so arrow and box join without a gap; they are also
// kept within the box's width.
std::vector<ui::Point> NCValuePopUpView::arrowPoints() const {
  const ui::Rect b = bounds();
  const ui::Rect box = outlineBox();
  const double tipX = b.width() / 2 + arrowCenterOffset_;
  const double half = box.height() / 2;  // times tan 45 degrees
  return {{tipX, b.height()}, {std::max(0.0, tipX - half), half}, {std::min(box.maxX(), tipX + half), half}};
}

void NCValuePopUpView::layoutSubviews() {
  const ui::Size size = bounds().size;
  // The text's rectangle depends on size, not position, so a bubble that merely follows the thumb
  // skips the measuring.
  if (size.width == lastSize_.width && size.height == lastSize_.height) return;
  lastSize_ = size;
  // An empty text is measured as a space to get the height of a line.
  const double textHeight = ui::TextLayout::measure(text_.text().empty() ? " " : text_.text(),
                                                    font_.value_or(ui::Font::systemFont(15)))
                                .height;
  // Centres the text in the box without the arrow: height 53 and text height 27 give (53 - 13 -
  // 27) / 2 = 6.5, rounded to 7.
  textFrame_ = {0, std::round((size.height - kArrowLength - textHeight) / 2), size.width, textHeight};
  setNeedsDisplay();
}

void NCValuePopUpView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
  ui::View::draw(context, rect);
  const ui::Color fill = color();
  context.setFillColor(fill);
  context.fillRoundedRect(outlineBox(), cornerRadius_);
  const auto arrow = arrowPoints();
  context.beginPath();
  context.moveTo(arrow[1]);
  context.lineTo(arrow[0]);
  context.lineTo(arrow[2]);
  context.closePath();
  context.fillPath();
  ui::TextLayoutOptions options;
  options.width = textFrame_.width();
  options.alignment = ui::TextAlignment::Center;
  options.numberOfLines = 1;
  options.defaultFont = font_.value_or(ui::Font::systemFont(15));
  options.defaultColor = textColor_;
  ui::TextLayout::draw(context, text_, textFrame_, options);
}
