#include "app/core/KWLLiveCardUIMark.h"

#include "platform/ui/Screen.h"

ui::Size KWLLiveCardUIMark::liveCellSize() {
  const double side = (ui::Screen::main().bounds().width() - liveCellInterItemSpace()) / liveCellColumnCount();
  return {side, side};
}
