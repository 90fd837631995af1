#pragma once
// The short tip the broadcaster's option bars show above a button for a moment: dark
// rounded text at most 90 points wide, pointing at the button from above, inside the given
// container. Main queue only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {
class Label;
class View;
}  // namespace ui

// Adds the tip for `text` above `anchor` (a frame in `container`) and removes it after
// `seconds`; `removed` runs when it is gone.
std::shared_ptr<ui::Label> kwl_showBroadcastPopTip(ui::View& container, const ui::Rect& anchor, const std::string& text,
                                                   double seconds, std::function<void()> removed);
