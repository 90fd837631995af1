#pragma once
// The toast's strip: the screen background colour, the tint colour in regular 13-point text,
// centred, 30 points high across the main screen's width. Main thread only.
#include <string>

#include "platform/ui/Label.h"

class ToastLabel : public ui::Label {
 public:
  ToastLabel();
  // Sets the text and the frame (0, -2.5, screen width, 30) in the superview's coordinates.
  void setMessageText(std::string text);
};
