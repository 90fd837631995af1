#include "app/ui/ToastLabel.h"

#include "app/ui/KWLConfig.h"
#include "platform/ui/Screen.h"

ToastLabel::ToastLabel() {
  setBackgroundColor(KWLConfig::defaultBackgroudColor());
  setTextAlignment(ui::TextAlignment::Center);
  setTextColor(KWLConfig::defaultTintColor());
  setFont(KWLConfig::baseRegularFontWithSize(13));
}

void ToastLabel::setMessageText(std::string text) {
  setText(std::move(text));
  setFrame({0, -2.5, ui::Screen::main().size().width, 30});
}
