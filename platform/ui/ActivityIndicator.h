/*
 * Holds a style, a colour and two flags that together decide whether the view is hidden. The style
 * fixes the size, and setStyle() also resets the colour, so a custom setColor() has to come after
 * it.
 */
#pragma once
// A spinner: start, stop, and hidden while stopped when hidesWhenStopped (the default).
// Main thread only.
#include "platform/ui/View.h"

namespace ui {

enum class ActivityIndicatorStyle : unsigned char { White = 0, WhiteLarge, Gray };

class ActivityIndicator : public View {
 public:
  explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);

  ActivityIndicatorStyle style() const { return style_; }
  void setStyle(ActivityIndicatorStyle s);
  Color color() const { return color_; }
  void setColor(Color c) { color_ = c; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool h);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }

  Size sizeThatFits(Size size) const override;
  // The size depends on the style alone, so an empty proposal gives the right answer.
  Size intrinsicContentSize() const override { return sizeThatFits({}); }
  void draw(GraphicsContext& context, const Rect& rect) override;

 private:
  ActivityIndicatorStyle style_;
  Color color_;
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

}  // namespace ui
