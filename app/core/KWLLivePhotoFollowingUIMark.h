#pragma once
// Grid measures of the home feeds: live cells three to a row, photo cells four to a row,
// and the banner strip, all from the main screen's size. Class operations only.
// Main thread (the screen's size belongs to it).
#include "platform/ui/Geometry.h"

class KWLLivePhotoFollowingUIMark {
 public:
  static int liveCellColumnCount() { return 3; }
  static double liveCellInterItemSpace() { return 5.0; }
  static double liveCellLineSpace() { return 5.0; }
  // A square of side floor((W - 2 x 5) / 3), W the screen's width.
  static ui::Size liveCellSize();
  static int photoCellColumnCount() { return 4; }
  static double photoCellInterItemSpace() { return 1.0; }
  static double photoCellLineSpace() { return 1.5; }
  // A square of side floor((W - 3 x 1) / 4).
  static ui::Size photoCellSize();
  // The shorter screen side wide, 120/375 of it high: the same in both orientations.
  static ui::Size bannerCellSize();
};
