#include "app/core/KWLLivePhotoFollowingUIMark.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Screen.h"

namespace {

// The side of `columns` squares `space` apart across the screen, floored after the
// conversion to single precision.
double squareSide(int columns, double space) {
  const double width = ui::Screen::main().size().width;
  return std::floor(static_cast<float>((width - (columns - 1) * space) / columns));
}

}  // namespace

ui::Size KWLLivePhotoFollowingUIMark::liveCellSize() {
  const double side = squareSide(liveCellColumnCount(), liveCellInterItemSpace());
  return {side, side};
}

ui::Size KWLLivePhotoFollowingUIMark::photoCellSize() {
  const double side = squareSide(photoCellColumnCount(), photoCellInterItemSpace());
  return {side, side};
}

ui::Size KWLLivePhotoFollowingUIMark::bannerCellSize() {
  const auto size = ui::Screen::main().size();
  const double shorter = std::min(size.width, size.height);
  return {shorter, shorter * 120 / 375};
}
