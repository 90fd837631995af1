/*
 * Adds a bubble with the current value to a slider. Touch tracking shows it, moves it and hides it
 * again, while showPopUpView() pins it through `alwaysOn_` until hidePopUpView(). Showing and
 * moving both go through positionAndUpdatePopUpView(), which gets the text from the data source or
 * the number format, sizes the bubble, keeps it within the slider's width and passes on the
 * gradient offset. With `autoAdjustTrackColor_` on, the filled part of the track takes the
 * bubble's colour. The slider owns both the bubble and the small delegate object through which the
 * bubble calls back.
 */
#include "wallet/NCValueTrackingSlider.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Touch.h"

// The bubble's delegate: the slider it belongs to (which owns it and outlives the bubble's use).
class NCValueTrackingSlider::PopUpDelegate : public NCValuePopUpViewDelegate {
 public:
  explicit PopUpDelegate(NCValueTrackingSlider& slider) : slider_(slider) {}
  double currentValueOffset() override { return slider_.currentValueOffset(); }
  void colorAnimationDidStart() override {
    if (slider_.autoAdjustTrackColor_) slider_.followTrack(slider_.popUpView_->opaqueColor());
  }
  void popUpViewDidHide() override {
    if (auto delegate = slider_.delegate_.lock()) delegate->sliderDidHidePopUpView(slider_);
  }

 private:
  NCValueTrackingSlider& slider_;
};

namespace {

// Converts hue, saturation, brightness and alpha, each as a fraction, to RGB by the hue's sixth of
// the colour circle. For (0.6, 0.6, 0.5, 0.8) the sector is 3.6, so case 3 applies with f = 0.6, p
// = 0.2 and q = 0.32, giving red 0.2, green 0.32, blue 0.5. A hue of 1 wraps round to 0.
ui::Color hsb(double h, double s, double b, double a) {
  const double sector = std::fmod(h, 1.0) * 6;
  const int i = static_cast<int>(std::floor(sector));
  const double f = sector - i;
  const double p = b * (1 - s), q = b * (1 - s * f), t = b * (1 - s * (1 - f));
  switch (i) {
    case 0: return ui::Color::rgba(b, t, p, a);
    case 1: return ui::Color::rgba(q, b, p, a);
    case 2: return ui::Color::rgba(p, b, t, a);
    case 3: return ui::Color::rgba(p, q, b, a);
    case 4: return ui::Color::rgba(t, p, b, a);
    default: return ui::Color::rgba(b, p, q, a);
  }
}

}  // namespace

NCValueTrackingSlider::NCValueTrackingSlider(const ui::Rect& frame) : ui::Slider(frame) {
  format_.grouping = foundation::Grouping::On;
  format_.roundingMode = foundation::RoundingMode::HalfUp;
  format_.minimumFractionDigits = 2;
  format_.maximumFractionDigits = 2;
  // The bubble must exist before the setters further down, which all write to it. It starts
  // transparent and stays so until it is shown.
  popUpView_ = std::make_shared<NCValuePopUpView>(ui::Rect{0, 0, 1, 1});
  popUpView_->setAlpha(0);
  popUpDelegate_ = std::make_shared<PopUpDelegate>(*this);
  popUpView_->setDelegate(popUpDelegate_);
  addSubview(popUpView_);
  setPopUpViewColor(hsb(0.6, 0.6, 0.5, 0.8));
  setPopUpViewCornerRadius(4);
  setTextColor(ui::Color::whiteColor());
  setFont(ui::Font::boldSystemFont(22));
  positionAndUpdatePopUpView();
}

// The callback object holds a plain reference to this slider. Clearing it means a hide animation
// that finishes later finds no delegate to call.
NCValueTrackingSlider::~NCValueTrackingSlider() { popUpView_->setDelegate({}); }

void NCValueTrackingSlider::setMinimumValue(double v) {
  // The base class stores the limit first, because the size calculation formats the value it reads
  // back.
  ui::Slider::setMinimumValue(v);
  calculatePopUpViewSize();
}

void NCValueTrackingSlider::setMaximumValue(double v) {
  ui::Slider::setMaximumValue(v);
  calculatePopUpViewSize();
}

void NCValueTrackingSlider::setValue(double value, bool animated) {
  ui::Slider::setValue(value, animated);
  // A hidden bubble can be left stale here, since showPopUpViewAnimated() repositions it before it
  // appears.
  if (animated || alwaysOn_) positionAndUpdatePopUpView();
}

void NCValueTrackingSlider::setTextColor(const ui::Color& color) {
  textColor_ = color;
  popUpView_->setTextColor(color);
}

void NCValueTrackingSlider::setFont(const ui::Font& font) {
  font_ = font;
  popUpView_->setFont(font);
  calculatePopUpViewSize();
}

ui::Color NCValueTrackingSlider::popUpViewColor() const {
  const ui::Color shown = popUpView_->color();
  // When the bubble's fill is clear, the colour last set on the slider is returned instead.
  return shown.isClear() ? popUpViewColor_ : shown;
}

void NCValueTrackingSlider::setPopUpViewColor(const ui::Color& color) {
  popUpViewColor_ = color;
  animatedColors_.clear();
  keyTimes_.clear();
  popUpView_->setColor(color);
  if (autoAdjustTrackColor_) followTrack(popUpView_->opaqueColor());
}

void NCValueTrackingSlider::setPopUpViewAnimatedColors(const std::vector<ui::Color>& colors) {
  setPopUpViewAnimatedColors(colors, {});
}

void NCValueTrackingSlider::setPopUpViewAnimatedColors(const std::vector<ui::Color>& colors,
                                                       const std::vector<double>& positions) {
  // A gradient needs two colours. A single one becomes the plain fill, and an empty list falls
  // back to the last plain colour; both drop an earlier gradient.
  if (colors.size() < 2) {
    setPopUpViewColor(colors.empty() ? popUpViewColor_ : colors.back());
    return;
  }
  animatedColors_ = colors;
  keyTimes_.clear();
  if (positions.size() >= colors.size()) {
    // Positions are slider values, not fractions. As many as there are colours are taken and then
    // sorted, so on a range of 0 to 200 the positions 150 and 50 become the key times 0.25 and
    // 0.75. The limits in force at this call are used, so they should be set beforehand.
    std::vector<double> sorted(positions.begin(), positions.begin() + static_cast<long>(colors.size()));
    std::sort(sorted.begin(), sorted.end());
    const double range = maximumValue() - minimumValue();
    for (double p : sorted) keyTimes_.push_back(range != 0 ? (p - minimumValue()) / range : 0);
  } else {
    // With too few positions the colours are spread evenly: three colours get 0, 0.5 and 1.
    for (std::size_t i = 0; i < colors.size(); ++i) keyTimes_.push_back(double(i) / double(colors.size() - 1));
  }
  popUpView_->setAnimatedColors(animatedColors_, keyTimes_);
}

void NCValueTrackingSlider::setPopUpViewCornerRadius(double radius) { popUpView_->setCornerRadius(radius); }

void NCValueTrackingSlider::setAutoAdjustTrackColor(bool on) {
  if (on == autoAdjustTrackColor_) return;
  autoAdjustTrackColor_ = on;
  if (on) {
    followTrack(popUpView_->opaqueColor());
  } else {
    // Switching off gives the track a fixed blue again instead of leaving the bubble's last colour
    // on it.
    ui::Slider::setMinimumTrackTintColor(ui::Color::rgb255(0, 122, 255));
  }
}

void NCValueTrackingSlider::setMinimumTrackTintColor(ui::Color color) {
  // A tint chosen by the caller ends the following; otherwise the next move over a gradient would
  // overwrite it.
  autoAdjustTrackColor_ = false;
  ui::Slider::setMinimumTrackTintColor(std::move(color));
  setNeedsDisplay();
}

void NCValueTrackingSlider::followTrack(const ui::Color& color) {
  // Calls the base version on purpose: this class's own override would switch
  // `autoAdjustTrackColor_` off.
  ui::Slider::setMinimumTrackTintColor(color);
  setNeedsDisplay();
}

void NCValueTrackingSlider::setMaxFractionDigitsDisplayed(int digits) {
  // Equal minimum and maximum make the number of decimals fixed, so trailing zeros are shown.
  format_.minimumFractionDigits = digits;
  format_.maximumFractionDigits = digits;
  calculatePopUpViewSize();
}

void NCValueTrackingSlider::setNumberFormatter(const foundation::NumberFormatOptions& format) {
  format_ = format;
  calculatePopUpViewSize();
}

std::string NCValueTrackingSlider::formatted(double value) const {
  return foundation::NumberFormatter(format_).format(value);
}

double NCValueTrackingSlider::currentValueOffset() const {
  const double range = maximumValue() - minimumValue();
  // An empty or inverted range yields 0 instead of dividing by it; 50 on a range of 0 to 200
  // yields 0.25.
  return range > 0 ? (value() - minimumValue()) / range : 0;
}

// Compares the texts of the two limits and keeps the wider size. It is provisional:
// positionAndUpdatePopUpView() replaces it with the size of the text actually shown.
void NCValueTrackingSlider::calculatePopUpViewSize() {
  const ui::Size minSize = popUpView_->popUpSizeForString(formatted(minimumValue()));
  const ui::Size maxSize = popUpView_->popUpSizeForString(formatted(maximumValue()));
  popUpViewSize_ = maxSize.width > minSize.width ? maxSize : minSize;
}

void NCValueTrackingSlider::positionAndUpdatePopUpView() {
  std::optional<std::string> text;
  if (auto source = dataSource_.lock()) text = source->sliderStringForValue(*this, static_cast<float>(value()));
  // Without a data source, or when it returns nullopt, the value is shown in the slider's own
  // number format.
  if (!text) text = formatted(value());
  popUpViewSize_ = popUpView_->popUpSizeForString(*text);

  const ui::Rect b = bounds();
  const ui::Rect thumb = thumbRectForBounds(b, trackRectForBounds(b), value());
  ui::Rect box{thumb.midX() - popUpViewSize_.width / 2, thumb.minY() - popUpViewSize_.height, popUpViewSize_.width,
               popUpViewSize_.height};
  // Inside the slider's width: the box moves back and its arrow keeps pointing at the thumb.
  const double overLeft = box.minX();
  const double overRight = box.maxX() - b.width();
  // A bubble 80 wide over a thumb at x = 20 would start at -20. The offset is then -20: the box
  // moves to 0 and its arrow sits 20 left of its centre at 40, again at x = 20. If both sides
  // stick out, the left one decides.
  const double offset = overLeft < 0 ? overLeft : (overRight > 0 ? overRight : 0);
  box.origin.x -= offset;
  popUpView_->setFrame({std::round(box.x()), std::round(box.y()), box.width(), box.height()});
  popUpView_->setArrowCenterOffset(offset);
  // Lays the bubble out at once, so the text's rectangle already matches the new size when it is
  // drawn.
  popUpView_->layoutIfNeeded();
  popUpView_->setAnimationOffset(currentValueOffset());
  if (autoAdjustTrackColor_ && popUpView_->hasAnimatedColors()) followTrack(popUpView_->opaqueColor());
}

void NCValueTrackingSlider::showPopUpView() {
  // While this is set, the end of a touch does not hide the bubble, and changes of value, frame or
  // bounds move it along.
  alwaysOn_ = true;
  showPopUpViewAnimated();
}

void NCValueTrackingSlider::hidePopUpView() {
  alwaysOn_ = false;
  hidePopUpViewAnimated();
}

void NCValueTrackingSlider::showPopUpViewAnimated() {
  // The delegate is told first, so that whatever it changes on the slider is reflected in the text
  // and position set next.
  if (auto delegate = delegate_.lock()) delegate->sliderWillDisplayPopUpView(*this);
  positionAndUpdatePopUpView();
  popUpView_->show();
}

void NCValueTrackingSlider::hidePopUpViewAnimated() { popUpView_->hide(); }

bool NCValueTrackingSlider::beginTracking(const ui::Touch& touch) {
  // The base class handles the touch first, so the bubble is placed with the value and thumb that
  // result from it.
  const bool tracking = ui::Slider::beginTracking(touch);
  showPopUpViewAnimated();
  return tracking;
}

bool NCValueTrackingSlider::continueTracking(const ui::Touch& touch) {
  const bool tracking = ui::Slider::continueTracking(touch);
  positionAndUpdatePopUpView();
  return tracking;
}

void NCValueTrackingSlider::endTracking(const ui::Touch* touch) {
  ui::Slider::endTracking(touch);
  // Shows the final value, which then stays readable while the bubble fades out.
  positionAndUpdatePopUpView();
  if (!alwaysOn_) hidePopUpViewAnimated();
}

void NCValueTrackingSlider::cancelTracking() {
  ui::Slider::cancelTracking();
  if (!alwaysOn_) hidePopUpViewAnimated();
}

void NCValueTrackingSlider::setBounds(const ui::Rect& bounds) {
  ui::Slider::setBounds(bounds);
  // The thumb's place depends on the slider's size, so a pinned bubble has to be placed again; a
  // hidden one is placed on its next show.
  if (alwaysOn_) positionAndUpdatePopUpView();
}

void NCValueTrackingSlider::setFrame(const ui::Rect& frame) {
  ui::Slider::setFrame(frame);
  if (alwaysOn_) positionAndUpdatePopUpView();
}

bool NCValueTrackingSlider::preventsGestureRecognizer(const ui::GestureRecognizer& recognizer) const {
  const auto* pan = dynamic_cast<const ui::PanGestureRecognizer*>(&recognizer);
  // Blocks pans that belong to other views, such as a scroll view around the slider, so that
  // dragging the thumb does not scroll it. A pan on the slider itself and other kinds of gesture
  // are left to the base class.
  return (pan && pan->view() != this) || ui::Slider::preventsGestureRecognizer(recognizer);
}
