/*
 * Checks 2D affine transforms against hand-worked points and hex colour parsing against known
 * channel values, with a small tolerance wherever the results are floating point.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Color.h"

using namespace ui;

TEST(AffineTransformTest, ConcatenationAppliesLeftFirstAndInverseUndoes) {
  struct Case {
    const char* name;
    AffineTransform t;
    Point in, out;
  };
  // In a.concat(b), a acts first: scaling (1, 1) by (2, 3) and then moving by (1, 1) gives (3, 4),
  // while the reverse order gives (4, 6).
  const Case cases[] = {
      {"translate", AffineTransform::translation(10, -5), {1, 2}, {11, -3}},
      {"scale then translate", AffineTransform::scale(2, 3).concat(AffineTransform::translation(1, 1)), {1, 1}, {3, 4}},
      {"translate then scale", AffineTransform::translation(1, 1).concat(AffineTransform::scale(2, 3)), {1, 1}, {4, 6}},
      {"rotate quarter", AffineTransform::rotation(M_PI / 2), {1, 0}, {0, 1}},
      {"translated() applies before", AffineTransform::scale(2, 2).translated(5, 0), {0, 0}, {10, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Point p = c.t.apply(c.in);
    // Compared with a tolerance because cos(M_PI / 2) is not exactly zero in floating point.
    EXPECT_NEAR(p.x, c.out.x, 1e-9);
    EXPECT_NEAR(p.y, c.out.y, 1e-9);
    // Each transform in the table must be invertible, or this round trip could not return to the
    // input.
    const Point back = c.t.inverted().apply(p);
    EXPECT_NEAR(back.x, c.in.x, 1e-9);
    EXPECT_NEAR(back.y, c.in.y, 1e-9);
  }
  // A singular transform comes back unchanged rather than producing infinities.
  const auto singular = AffineTransform::scale(0, 1);
  EXPECT_EQ(singular.inverted(), singular);
}

TEST(ColorTest, HexFormsAndRejects) {
  EXPECT_TRUE(Color::fromHex("#EC4D49")->nearlyEquals(Color::rgb255(236, 77, 73)));
  EXPECT_TRUE(Color::fromHex("0xec4d49")->nearlyEquals(Color::rgb255(236, 77, 73)));
  EXPECT_TRUE(Color::fromHex("fff")->nearlyEquals(Color::whiteColor()));
  // With eight digits the last pair is alpha: 0x80 is 128 of 255.
  EXPECT_NEAR(Color::fromHex("#00000080")->alpha, 128 / 255.0, 1e-9);
  // Five or seven digits, or a non-hex letter, yield no colour.
  for (const char* bad : {"", "#12345", "zzzzzz", "#1234567"}) EXPECT_FALSE(Color::fromHex(bad).has_value()) << bad;
}
