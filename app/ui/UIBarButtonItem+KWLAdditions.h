#pragma once
// A fixed space that pulls the next bar item towards the screen edge. Main thread only.
#include <memory>

namespace ui {
class BarButtonItem;
}

// Width minus the absolute value of `width` (10 and -10 both give -10).
std::shared_ptr<ui::BarButtonItem> kwl_negativeSpacerWithWidth(long width);
