#pragma once
// The record of one keyboard notice handled by KWLKeyboardMan. Value type; any thread.
#include "platform/ui/Geometry.h"

struct KeyboardInfo {
  double animationDuraion = 0;  // seconds
  long animationCurve = 0;      // the platform's animation-curve number
  ui::Rect frameBegin;
  ui::Rect frameEnd;
  double height = 0;            // of frameEnd
  double heightIncrement = 0;   // height minus the previous notice's height (0 without one)
  unsigned long action = 0;     // 1 show, 2 hide
  bool isSameAction = false;    // action equals the previous notice's (none counts as 0)
};
