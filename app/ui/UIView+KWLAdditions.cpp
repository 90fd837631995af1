#include "app/ui/UIView+KWLAdditions.h"

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

void kwl_addCornorWithRadius(ui::View& view, double radius, const ui::Color& borderColor, double borderWidth) {
  view.layer().setCornerRadius(radius);
  view.layer().setBorderColor(borderColor);
  view.layer().setBorderWidth(borderWidth);
  view.setClipsToBounds(true);
}

void kwl_removeAllActions(ui::Button& button) { button.removeAllTargets(); }

void kwl_setBorderColorFromUIColor(ui::Layer& layer, const ui::Color& color) { layer.setBorderColor(color); }
