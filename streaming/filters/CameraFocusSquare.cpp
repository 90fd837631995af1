/*
 * The constructor styles the layer and starts the border animation, so the owner only has to add
 * the view and later remove it.
 */
#include "streaming/filters/CameraFocusSquare.h"

#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewAnimation.h"

CameraFocusSquare::CameraFocusSquare(const ui::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  layer().setBorderWidth(1.0);
  layer().setCornerRadius(4.0);
  // The resting colour matches the animation's starting colour, so the pulse begins without a
  // jump.
  layer().setBorderColor(ui::Color::whiteColor());
  ui::LayerAnimation::Value from, to;
  from.color = ui::Color::whiteColor();
  to.color = ui::Color::redColor();
  auto selection = ui::LayerAnimation::basic(ui::LayerAnimation::KeyPath::BorderColor, from, to, 0.25);
  selection.repeatCount = 2;
  layer().addAnimation(std::move(selection), "selectionAnimation");
}
