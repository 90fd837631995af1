#pragma once
// One-call looks on views, buttons and layers. Main thread only.
#include <cstddef>
#include <vector>

#include "platform/ui/Color.h"

namespace ui {
class Button;
class Layer;
class View;
}  // namespace ui

// Corner radius, border colour and width, and clipping to the bounds.
void kwl_addCornorWithRadius(ui::View& view, double radius, const ui::Color& borderColor, double borderWidth);
// Removes every target and action for all control events.
void kwl_removeAllActions(ui::Button& button);
void kwl_setBorderColorFromUIColor(ui::Layer& layer, const ui::Color& color);

// Inserts all of `items` at `index`, in order (an index past the end appends).
template <class T>
void kwl_insertArray(std::vector<T>& array, const std::vector<T>& items, std::size_t index) {
  if (index > array.size()) index = array.size();
  array.insert(array.begin() + static_cast<std::ptrdiff_t>(index), items.begin(), items.end());
}
