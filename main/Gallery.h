#pragma once
// A small built-in gallery of toolkit controls, shown until the program's own start-up
// takes over the window: a title bar, then a table whose first rows hold controls (text
// field, switch, slider, segmented control, page control, buttons, a tile strip, a text
// view, a picker and a blur over stripes) and whose other rows are a list with swipe
// buttons, pull-to-refresh and load-more. Main thread only.
#include <memory>

namespace ui {
class ViewController;
}

std::shared_ptr<ui::ViewController> makeGalleryController();
