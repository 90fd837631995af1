#pragma once
// A slider: minimum, maximum and value (kept in range); a drag on the thumb moves the value
// and sends ValueChanged while it moves (continuous) or once when it ends. Track tints or
// images and per-state thumb images; the track and thumb rectangles and the tracking steps
// (begin, continue, end, cancel) may be overridden. Main thread only.
#include <map>
#include <memory>

#include "platform/ui/Control.h"

namespace ui {

class Image;
class Touch;

class Slider : public Control {
 public:
  Slider();
  explicit Slider(const Rect& frame);

  double value() const { return value_; }
  void setValue(double value, bool animated = false);
  double minimumValue() const { return min_; }
  void setMinimumValue(double v);
  double maximumValue() const { return max_; }
  void setMaximumValue(double v);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool on) { continuous_ = on; }
  Color minimumTrackTintColor() const { return minTint_; }
  void setMinimumTrackTintColor(Color c) { minTint_ = std::move(c); }
  Color maximumTrackTintColor() const { return maxTint_; }
  void setMaximumTrackTintColor(Color c) { maxTint_ = std::move(c); }
  void setThumbImage(std::shared_ptr<const Image> image, ControlState state);
  std::shared_ptr<const Image> thumbImageForState(ControlState state) const;
  void setMinimumTrackImage(std::shared_ptr<const Image> image, ControlState state);
  void setMaximumTrackImage(std::shared_ptr<const Image> image, ControlState state);

  virtual Rect trackRectForBounds(const Rect& bounds) const;
  virtual Rect thumbRectForBounds(const Rect& bounds, const Rect& track, double value) const;
  virtual bool beginTracking(const Touch& touch);
  virtual bool continueTracking(const Touch& touch);
  virtual void endTracking(const Touch* touch);
  virtual void cancelTracking();

  void touchesBegan(const TouchSet& touches) override;
  void touchesMoved(const TouchSet& touches) override;
  void touchesEnded(const TouchSet& touches) override;
  void touchesCancelled(const TouchSet& touches) override;
  Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 118, 31}; }
  void draw(GraphicsContext& context, const Rect& rect) override;

 private:
  double valueAt(const Touch& touch) const;
  double value_ = 0, min_ = 0, max_ = 1;
  bool continuous_ = true;
  bool dragging_ = false;
  double valueAtBegin_ = 0;
  Color minTint_ = Color::rgb255(0, 122, 255);
  Color maxTint_ = Color::rgb255(183, 183, 183);
  std::map<ControlState, std::shared_ptr<const Image>> thumbImages_, minTrackImages_, maxTrackImages_;
};

}  // namespace ui
