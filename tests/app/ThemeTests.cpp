// The theme's colours per variant, its fonts by system version and weight name, and colours
// from numbers and hexadecimal texts.
#include <gtest/gtest.h>

#include "app/ui/KWLConfig.h"
#include "app/ui/UIColor+KWLAddition.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "tests/app/AppUiTestSupport.h"

using ui::Color;

namespace {
Color rgb(int r, int g, int b) { return Color::rgb255(r, g, b); }
Color grey(int n) { return rgb(n, n, n); }
const Color kBlack90 = Color::white(0, 0.9);

class ThemeTest : public kwltest::AppUiTest {};

struct VariantColours {
  const char* bundleId;
  Color login, navigationBar, segmentNormal, indicator, selectedTab;
};

TEST_F(ThemeTest, PerVariantColoursFollowTheFirstVariantTestThatHolds) {
  const VariantColours rows[] = {
      {"com.qtx.qtx", Color::whiteColor(), kBlack90, grey(150), rgb(255, 83, 83), rgb(255, 83, 83)},
      {"me.tindle.tindle", rgb(255, 240, 140), kBlack90, grey(150), rgb(255, 232, 20), grey(100)},
      {"com.wennick.wennick", rgb(172, 248, 232), rgb(88, 221, 198), grey(255), grey(255), grey(100)},
      {"com.marvesk.marvesk", grey(255), rgb(255, 90, 70), grey(255), grey(255), grey(100)},
      {"tv.zaruderadav", kBlack90, kBlack90, grey(150), rgb(255, 83, 83), grey(100)},
      {"com.pellmoor.quoren", rgb(86, 67, 168), rgb(86, 67, 168), grey(255), grey(255), grey(100)},
      // A bundle identifier outside the key table.
      {"org.example.other", kBlack90, kBlack90, grey(150), KWLConfig::defaultTintColor(), grey(100)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bundleId);
    useVariant(row.bundleId);
    EXPECT_TRUE(KWLConfig::loginBackgroudColor().nearlyEquals(row.login));
    EXPECT_TRUE(KWLConfig::navigationBarBarTintColor().nearlyEquals(row.navigationBar));
    EXPECT_TRUE(KWLConfig::segmentTitleNormalColor().nearlyEquals(row.segmentNormal));
    EXPECT_TRUE(KWLConfig::segmentSelectionIndicatorColor().nearlyEquals(row.indicator));
    EXPECT_TRUE(KWLConfig::tabBarItemTitleSelectedColor().nearlyEquals(row.selectedTab));
    // Fixed colours do not move with the variant.
    EXPECT_TRUE(KWLConfig::defaultTintColor().nearlyEquals(rgb(255, 83, 83)));
    EXPECT_TRUE(KWLConfig::defaultBackgroudColor().nearlyEquals(grey(240)));
    EXPECT_TRUE(KWLConfig::divideLineColor().nearlyEquals(KWLConfig::defaultLightGrayColor()));
  }
}

TEST_F(ThemeTest, BarSettings) {
  EXPECT_EQ(KWLConfig::statusBarStyle(), ui::StatusBarStyle::LightContent);
  EXPECT_EQ(KWLConfig::tabBarMiddleItemOffsetY(), 0.0);
  const auto title = KWLConfig::navigationBarTitleAttributes();
  ASSERT_TRUE(title.font && title.foregroundColor);
  EXPECT_EQ(title.font->pointSize, 19);
  EXPECT_EQ(title.font->weight, 700);
  EXPECT_EQ(*title.foregroundColor, Color::whiteColor());
  EXPECT_EQ(KWLConfig::fontNavigationBarItemTitle().weight, 300);
  EXPECT_EQ(KWLConfig::fontNavigationBarItemTitle().pointSize, 16);
}

TEST_F(ThemeTest, WeightsApplyFromSystemVersion82AndNamesMatchExactly) {
  ui::Device::current().setSystemVersion("8.1.3");
  EXPECT_EQ(KWLConfig::baseBoldFontWithSize(19), ui::Font::systemFont(19));
  EXPECT_EQ(KWLConfig::fontWeight("Bold"), 0);

  ui::Device::current().setSystemVersion("8.10");  // numerically above 8.2
  EXPECT_EQ(KWLConfig::baseBoldFontWithSize(19).weight, 700);
  const std::pair<const char*, int> names[] = {{"Thin", 100},  {"Light", 300}, {"Regular", 400}, {"Medium", 500},
                                               {"Semibold", 600}, {"Bold", 700}, {"Heavy", 800},  {"Black", 900},
                                               {"bold", 400},  {"", 400},      {"UltraLight", 400}};
  for (const auto& [name, weight] : names) EXPECT_EQ(KWLConfig::fontWeight(name), weight) << name;
  EXPECT_EQ(KWLConfig::baseFontWithSize(11, KWLConfig::fontWeight("Medium")).weight, 500);
  EXPECT_EQ(KWLConfig::fontWithSize(12), ui::Font::systemFont(12));
}

TEST_F(ThemeTest, ColoursFromNumbersAndTexts) {
  EXPECT_TRUE(kwl_colorWithHex(0xFF5353, 1).nearlyEquals(KWLConfig::defaultTintColor()));
  EXPECT_TRUE(kwl_colorWithHex(0, 0.5).nearlyEquals(Color::rgba(0, 0, 0, 0.5)));
  for (const char* text : {"#FF5353", "0XFF5353", "FF5353", "#FF5353AA", "ff5353"}) {
    EXPECT_TRUE(kwl_colorWithHexString(text, 1).nearlyEquals(rgb(255, 83, 83))) << text;
  }
  // Malformed texts give a fixed colour, never a failure; a lower-case "0x" is not a prefix.
  for (const char* text : {"", "#FF53", "0xFF5353", "#GG5353", "#"}) {
    EXPECT_TRUE(kwl_colorWithHexString(text, 0.7).nearlyEquals(Color::rgba(0, 0, 0, 0.7))) << text;
  }
}
}  // namespace
