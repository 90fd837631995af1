// Blur effect view: drawn over a sharp black-and-white edge, the pixels it covers ramp
// smoothly across the edge while the pixels beside it stay exactly as they were.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ui/Renderer.h"
#include "platform/ui/VisualEffectView.h"
#include "tests/ui/UiTestSupport.h"

namespace {

int red(std::uint32_t rgba) { return int((rgba >> 24) & 0xff); }

class BlurViewTest : public uitest::UiTest {};

TEST_F(BlurViewTest, BlursTheEdgeBeneathItAndLeavesTheRestUntouched) {
  window->setBackgroundColor(ui::Color::whiteColor());
  auto black = std::make_shared<ui::View>(ui::Rect{0, 100, 100, 100});
  black->setBackgroundColor(ui::Color::blackColor());
  window->addSubview(black);
  auto blur = std::make_shared<ui::VisualEffectView>(ui::BlurEffectStyle::Dark, ui::Rect{50, 100, 100, 100});
  blur->setBlurRadius(8);
  window->addSubview(blur);

  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    ui::Renderer r(scale);
    r.render(*window);
    auto at = [&](double x, double y) { return r.pixelAt(int(x * scale), int(y * scale)); };
    auto value = [&](double x) { return red(at(x, 150)); };
    // Beside the view: exactly the sharp picture.
    EXPECT_EQ(at(40, 150), 0x000000ffu);
    EXPECT_EQ(at(160, 150), 0xffffffffu);
    EXPECT_EQ(at(120, 90), 0xffffffffu);
    // Inside: far from the edge the blurred backdrop is flat, so only the tint shows.
    const ui::Color tint = ui::VisualEffectView::tintColorForStyle(ui::BlurEffectStyle::Dark);
    const double dark = 255 * tint.red * tint.alpha, light = dark + 255 * (1 - tint.alpha);
    EXPECT_NEAR(value(55), dark, 2);
    EXPECT_NEAR(value(145), light, 2);
    // Across the edge the values climb step by step, with no jump where the edge was.
    int previous = value(76);
    for (double x = 78; x <= 124; x += 2) {
      const int v = value(x);
      EXPECT_GE(v, previous) << "x " << x;
      previous = v;
    }
    EXPECT_GT(value(99), dark + 10);
    EXPECT_LT(value(100), light - 10);
    EXPECT_LT(value(100) - value(99), (light - dark) / 8);
  }
}

}  // namespace
