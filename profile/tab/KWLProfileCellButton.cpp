/*
 * Gives the image and the title fixed shares of the width: content 100 wide and 20 high puts the
 * image at x 3, about 40 wide, and the title at about 41.5, about 60 wide.
 */
#include "profile/tab/KWLProfileCellButton.h"

namespace {
// The split is computed in single precision.
constexpr float kImageShare = 0.4f;
constexpr float kTitleShare = 0.6f;
}  // namespace

ui::Rect KWLProfileCellButton::imageRectForContentRect(const ui::Rect& contentRect) const {
  const double w = contentRect.width();
  const double h = contentRect.height();
  return {3, 2, w * kImageShare, h};
}

ui::Rect KWLProfileCellButton::titleRectForContentRect(const ui::Rect& contentRect) const {
  const double w = contentRect.width();
  const double h = contentRect.height();
  return {w * kImageShare + 1.5, 3, w * kTitleShare, h};
}
