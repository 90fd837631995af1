/*
 * Adds a spinner that disappears when stopped, and clears the background after the base class
 * handles a highlight change, so no fill stays.
 */
#include "account/KWLLoginButton.h"

#include "platform/ui/ActivityIndicator.h"

KWLLoginButton::KWLLoginButton(const ui::Rect& frame) : ui::Button(frame) {
  indicator_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
  indicator_->setHidesWhenStopped(true);
  indicator_->setCenter({156, 22.5});
  addSubview(indicator_);
}

void KWLLoginButton::setHighlighted(bool highlighted) {
  ui::Button::setHighlighted(highlighted);
  setBackgroundColor(ui::Color::clearColor());
}
