/*
 * Draws one heart, filled in a colour picked from twelve by a number and edged in white. The
 * colour is settled in the constructor; draw scales the same outline to the view's bounds.
 */
#include "room/KWLHeartView.h"

#include "platform/ui/GraphicsContext.h"

namespace {
constexpr std::uint32_t kPalette[12] = {0xB767FF, 0x6496F7, 0xFAE4FC, 0xFF9171, 0x55D9F0, 0xFFEE7D,
                                        0x42F1D2, 0xBEF6AB, 0xFDA8C6, 0xA6ACEC, 0xFC6666, 0xB4E6FA};
}

int KWLHeartView::paletteIndex(std::optional<std::int64_t> colorNumber) {
  // C++ keeps the sign of the remainder: 25 gives 1, -5 is sent to 1 by the check below, and -12
  // gives 0, as does a missing number.
  const std::int64_t remainder = colorNumber.value_or(0) % 12;
  if (remainder < 0 || remainder > 11) return 1;
  return static_cast<int>(remainder);
}

ui::Color KWLHeartView::paletteColor(int index) {
  // An index outside 0 to 11 falls back to 1 instead of reading past the table.
  const std::uint32_t rgb = kPalette[index < 0 || index > 11 ? 1 : index];
  return ui::Color::rgb255((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

KWLHeartView::KWLHeartView(std::optional<std::int64_t> colorNumber)
    : ui::View(ui::Rect{0, 0, kWidth, kHeight}), indexColor_(paletteColor(paletteIndex(colorNumber))) {
  setBackgroundColor(ui::Color::clearColor());
}

std::shared_ptr<KWLHeartView> KWLHeartView::heartViewColorNumber(std::optional<std::int64_t> colorNumber) {
  return std::make_shared<KWLHeartView>(colorNumber);
}

void KWLHeartView::draw(ui::GraphicsContext& context, const ui::Rect&) {
  // The outline runs from 1 to W, two points short of the width, which leaves room for the white
  // edge.
  const double W = bounds().width() - 2;
  const double H = bounds().height() - 2;
  context.beginPath();
  context.moveTo({W / 2, H});
  context.addCurve({0.64 * W, 0.8 * H}, {W, 0.7 * H}, {W, 0.34 * H});
  context.addCurve({W, 1}, {0.68 * W, -0.1 * H}, {W / 2, 0.14 * H});
  context.addCurve({0.32 * W, -0.1 * H}, {1, 1}, {1, 0.34 * H});
  context.addCurve({1, 0.7 * H}, {0.36 * W, 0.8 * H}, {W / 2, H});
  context.closePath();
  context.setFillColor(indexColor_);
  context.fillPath();
  // The same outline again for the edge, stroked after the fill so that it lies on top; a change
  // of shape must be made in both.
  context.beginPath();
  context.moveTo({W / 2, H});
  context.addCurve({0.64 * W, 0.8 * H}, {W, 0.7 * H}, {W, 0.34 * H});
  context.addCurve({W, 1}, {0.68 * W, -0.1 * H}, {W / 2, 0.14 * H});
  context.addCurve({0.32 * W, -0.1 * H}, {1, 1}, {1, 0.34 * H});
  context.addCurve({1, 0.7 * H}, {0.36 * W, 0.8 * H}, {W / 2, H});
  context.closePath();
  context.setStrokeColor(ui::Color::whiteColor());
  context.setLineWidth(0.5);
  context.strokePath();
}
