#pragma once
// A slider whose thumb carries a bubble (NCValuePopUpView) with the current value as text.
// The bubble shows while the user drags (or always, after showPopUpView()), follows the
// thumb, stays inside the slider's width by moving its arrow instead, and takes its text
// from the data source or, when that gives none, from the slider's number format (2
// fraction digits, halves up, at creation). Its colour is one colour or a gradient along
// the range; the filled part of the track follows it unless a track colour was set from
// outside. Main queue only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NumberFormatter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Slider.h"
#include "wallet/NCValuePopUpView.h"

class NCValueTrackingSlider;

class NCValueTrackingSliderDataSource {
 public:
  virtual ~NCValueTrackingSliderDataSource() = default;
  // The bubble's text for the value, or nullopt for the number format's.
  virtual std::optional<std::string> sliderStringForValue(NCValueTrackingSlider& slider, float value) = 0;
};

class NCValueTrackingSliderDelegate {
 public:
  virtual ~NCValueTrackingSliderDelegate() = default;
  virtual void sliderWillDisplayPopUpView(NCValueTrackingSlider& slider) = 0;
  virtual void sliderDidHidePopUpView(NCValueTrackingSlider&) {}
};

class NCValueTrackingSlider : public ui::Slider {
 public:
  explicit NCValueTrackingSlider(const ui::Rect& frame);
  ~NCValueTrackingSlider() override;

  NCValuePopUpView& popUpView() { return *popUpView_; }
  bool popUpViewAlwaysOn() const { return alwaysOn_; }
  const ui::Color& textColor() const { return textColor_; }
  void setTextColor(const ui::Color& color);
  const ui::Font& font() const { return font_; }
  void setFont(const ui::Font& font);
  // The bubble's current colour, else the stored one.
  ui::Color popUpViewColor() const;
  void setPopUpViewColor(const ui::Color& color);
  const std::vector<ui::Color>& popUpViewAnimatedColors() const { return animatedColors_; }
  void setPopUpViewAnimatedColors(const std::vector<ui::Color>& colors);
  // Positions are slider values, one per colour; none spreads the colours evenly.
  void setPopUpViewAnimatedColors(const std::vector<ui::Color>& colors, const std::vector<double>& positions);
  double popUpViewCornerRadius() const { return popUpView_->cornerRadius(); }
  void setPopUpViewCornerRadius(double radius);
  bool autoAdjustTrackColor() const { return autoAdjustTrackColor_; }
  void setAutoAdjustTrackColor(bool on);
  // A track colour set from outside stops the track from following the bubble.
  void setMinimumTrackTintColor(ui::Color color);
  void setMaxFractionDigitsDisplayed(int digits);
  // The number format, copied in and out.
  const foundation::NumberFormatOptions& numberFormatter() const { return format_; }
  void setNumberFormatter(const foundation::NumberFormatOptions& format);
  void setDataSource(std::weak_ptr<NCValueTrackingSliderDataSource> source) { dataSource_ = std::move(source); }
  void setDelegate(std::weak_ptr<NCValueTrackingSliderDelegate> delegate) { delegate_ = std::move(delegate); }

  void setMinimumValue(double v);
  void setMaximumValue(double v);
  void setValue(double value, bool animated = false);

  void showPopUpView();
  void hidePopUpView();
  // The value's fraction of the range; 0 for an empty range.
  double currentValueOffset() const;
  // The size the bubble has when no drag ran yet (the wider of the formatted limits).
  ui::Size popUpViewSize() const { return popUpViewSize_; }

  bool beginTracking(const ui::Touch& touch) override;
  bool continueTracking(const ui::Touch& touch) override;
  void endTracking(const ui::Touch* touch) override;
  void cancelTracking() override;
  // A drag that starts on the slider moves the slider, not the list around it.
  bool preventsGestureRecognizer(const ui::GestureRecognizer& recognizer) const override;
  void setBounds(const ui::Rect& bounds) override;
  void setFrame(const ui::Rect& frame) override;

 private:
  class PopUpDelegate;
  void positionAndUpdatePopUpView();
  void calculatePopUpViewSize();
  void showPopUpViewAnimated();
  void hidePopUpViewAnimated();
  std::string formatted(double value) const;
  void followTrack(const ui::Color& color);

  std::shared_ptr<NCValuePopUpView> popUpView_;
  std::shared_ptr<PopUpDelegate> popUpDelegate_;
  bool alwaysOn_ = false;
  bool autoAdjustTrackColor_ = true;
  ui::Color textColor_ = ui::Color::whiteColor();
  ui::Font font_ = ui::Font::boldSystemFont(22);
  ui::Color popUpViewColor_;
  std::vector<ui::Color> animatedColors_;
  std::vector<double> keyTimes_;
  foundation::NumberFormatOptions format_;
  ui::Size popUpViewSize_{0, 0};
  std::weak_ptr<NCValueTrackingSliderDataSource> dataSource_;
  std::weak_ptr<NCValueTrackingSliderDelegate> delegate_;
};
