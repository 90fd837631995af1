/*
 * Lets a view claim a point only where a subview does, stopping at the first that answers; without
 * subviews it claims none.
 */
#include "broadcast/overlay/KWLBroadcastContainerHitTestView.h"

bool kwl_subviewClaimsPoint(const ui::View& view, ui::Point point) {
  for (const auto& sub : view.subviews()) {
    if (sub->hitTest(sub->convertPointFromView(point, &view))) return true;
  }
  return false;
}

bool KWLBroadcastContainerHitTestView::pointInside(ui::Point point) const {
  return kwl_subviewClaimsPoint(*this, point);
}
