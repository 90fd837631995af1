/*
 * Supplies the shared instance and works out the metrics that need the screen or the app's font.
 */
#include "room/KWLCommentUIMark.h"

#include <algorithm>

#include "app/ui/KWLConfig.h"
#include "platform/ui/Screen.h"

KWLCommentUIMark& KWLCommentUIMark::shareInstance() {
  static KWLCommentUIMark mark;
  return mark;
}

double KWLCommentUIMark::commentUIWidth() const {
  const auto size = ui::Screen::main().bounds().size;
  // A 375 by 667 screen gives 285 in either orientation.
  return std::min(size.width, size.height) - 10 - 80;
}

ui::Font KWLCommentUIMark::commentFont() const { return KWLConfig::baseMediumFontWithSize(16); }
