/*
 * Asks the subviews from last to first without checking its own bounds, and returns null when none
 * answers.
 */
#include "gifts/KWLGiftDanmakuHitView.h"

ui::View* KWLGiftDanmakuHitView::hitTest(ui::Point point) {
  if (isHidden() || !isUserInteractionEnabled() || alpha() < 0.01) return nullptr;
  const auto& subs = subviews();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    if (ui::View* hit = (*it)->hitTest((*it)->convertPointFromView(point, this))) return hit;
  }
  return nullptr;
}
