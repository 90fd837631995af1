#pragma once
// The broadcaster overlay's root view. It lets touches through: a point is inside only
// when one of its subviews (asked in subview order, the point in the subview's
// coordinates) answers it with a view of its own hit test, so taps on empty parts of the
// overlay reach the camera preview underneath. Hidden subviews never answer. Main queue
// only.
#include "platform/ui/View.h"

// True when a subview of `view`, asked in subview order, hit-tests `point` (in `view`'s
// coordinates) to some view: the pass-through rule of the overlay's views.
bool kwl_subviewClaimsPoint(const ui::View& view, ui::Point point);

class KWLBroadcastContainerHitTestView : public ui::View {
 public:
  using ui::View::View;
  bool pointInside(ui::Point point) const override;
};
