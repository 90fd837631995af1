#pragma once
// The background view of a table or collection view: kept behind everything the list
// adds (rows, items, section views, pull-to-refresh views), whichever came first.
// Main thread only.
#include <memory>

#include "platform/ui/View.h"

namespace ui::detail {

// Adds `view` to `list` just above `background` (at the very back without one).
inline void insertAboveBackground(View& list, const View* background, const std::shared_ptr<View>& view) {
  if (background && background->superview() == &list) list.insertSubviewAbove(view, background);
  else list.insertSubview(view, 0);
}

// Moves `background` back behind the list's other subviews when something was inserted
// under it (a refresh header goes in at the back).
inline void keepBackgroundAtBack(View& list, const View* background) {
  if (!background || background->superview() != &list) return;
  if (!list.subviews().empty() && list.subviews().front().get() != background) list.sendSubviewToBack(background);
}

}  // namespace ui::detail
