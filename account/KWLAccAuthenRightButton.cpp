#include "account/KWLAccAuthenRightButton.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Label.h"

KWLAccAuthenRightButton::KWLAccAuthenRightButton(const ui::Rect& frame) : ui::Button(frame) {
  setTitle(KWLLocalizedString("未绑定"), ui::ControlStates::Normal);
  setTitle(KWLLocalizedString("已绑定"), ui::ControlStates::Selected);
  setTitleColor(KWLConfig::defaultRedColor(), ui::ControlStates::Normal);
  setTitleColor(KWLConfig::liveTitleColor(), ui::ControlStates::Selected);
  titleLabel().setFont(KWLConfig::baseRegularFontWithSize(13));
  layer().setCornerRadius(4);
  layer().setBorderWidth(1);
  setClipsToBounds(true);
  setSelected(false);
}

void KWLAccAuthenRightButton::setSelected(bool selected) {
  ui::Button::setSelected(selected);
  layer().setBorderColor(selected ? ui::Color::clearColor() : KWLConfig::defaultRedColor());
}
