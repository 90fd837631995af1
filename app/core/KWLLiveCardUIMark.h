#pragma once
// Measures of the live card grids: two square cards to a row, 5 pt apart, from the main
// screen's width. Class operations only. Main thread (the screen's size belongs to it).
#include "platform/ui/Geometry.h"

class KWLLiveCardUIMark {
 public:
  static int liveCellColumnCount() { return 2; }
  static double liveCellInterItemSpace() { return 5.0; }
  static double liveCellLineSpace() { return 5.0; }
  static ui::EdgeInsets collectionViewSectionInsets() { return {5, 0, 5, 0}; }
  // A square of side (W - 5) / 2, not rounded (320 gives 157.5, 375 gives 185).
  static ui::Size liveCellSize();
};
