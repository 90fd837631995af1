/*
 * Enlarges hit testing for small buttons without changing their bounds.
 */
#include "app/ui/KWLEnlargeButton.h"

bool KWLEnlargeButton::pointInside(ui::Point point) const {
  ui::Rect area = bounds();
  if (area.width() < kMinimumTouchSide && area.height() < kMinimumTouchSide) {
    // Negative insets grow the area: 30 by 20 is inset by -7 and -12, giving 44 by 44.
    area = area.insetBy((area.width() - kMinimumTouchSide) / 2, (area.height() - kMinimumTouchSide) / 2);
  }
  return area.contains(point);
}
