#pragma once
// The shared metrics of a room comment line: width, font, name colour, shadow offset and
// spacing, used by the comment model's line builder and by the room overlays' comment
// lists. Main queue only (the width reads the main screen on every call).
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

class KWLCommentUIMark {
 public:
  static KWLCommentUIMark& shareInstance();

  // The shorter side of the main screen minus 90 points.
  double commentUIWidth() const;
  ui::Font commentFont() const;
  ui::Color commentNameFontColor() const { return ui::Color::rgb255(43, 229, 166); }
  ui::Size commentFontShadow() const { return {0.5, 0.5}; }
  double commentSpacing() const { return 6; }
};
