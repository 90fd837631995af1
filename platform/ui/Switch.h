#pragma once
// An on/off switch, 51 x 31 points. A tap flips it and sends ValueChanged; setOn from code
// sends nothing. Main thread only.
#include "platform/ui/Control.h"

namespace ui {

class Switch : public Control {
 public:
  Switch();
  explicit Switch(const Rect& frame);

  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  Color onTintColor() const { return onTint_; }
  void setOnTintColor(Color c);
  Color thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(Color c);

  void setFrame(const Rect& frame) override;
  Size sizeThatFits(Size) const override { return {51, 31}; }
  Size intrinsicContentSize() const override { return {51, 31}; }
  void touchesEnded(const TouchSet& touches) override;
  void draw(GraphicsContext& context, const Rect& rect) override;

 private:
  bool on_ = false;
  Color onTint_ = Color::rgb255(76, 217, 100);
  Color thumbTint_ = Color::whiteColor();
};

}  // namespace ui
