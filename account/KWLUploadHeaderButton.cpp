#include "account/KWLUploadHeaderButton.h"

void KWLUploadHeaderButton::setHighlighted(bool highlighted) {
  ui::Button::setHighlighted(highlighted);
  if (highlighted) {
    layer().setCornerRadius(40);
    setClipsToBounds(true);
    setBackgroundColor(ui::Color::rgb255(210, 210, 210));
  } else {
    setBackgroundColor(ui::Color::clearColor());
  }
}
