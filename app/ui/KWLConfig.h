#pragma once
// The theme: named colours, system fonts by weight and the bar settings every screen
// uses. No state: the per-variant colours ask the variant tests of KWLAppKey on every
// call. Main thread only (fonts and the device's system version).
#include <string_view>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace ui {
enum class StatusBarStyle : unsigned char;
}

class KWLConfig {
 public:
  // Fixed colours.
  static ui::Color defaultTintColor();
  static ui::Color defaultHighlightedColor();
  static ui::Color defaultCellHighlightedColor();
  static ui::Color defaultRedColor();
  static ui::Color defaultGrayColor();
  static ui::Color defaultLightGrayColor();
  static ui::Color divideLineColor();
  static ui::Color defaultBlackColor();
  static ui::Color defaultWhiteColor();
  static ui::Color fieldLabelColor();
  static ui::Color liveTitleColor();
  static ui::Color defaultBackgroudColor();
  static ui::Color rankCellEarningLabelTextColor();
  static ui::Color navigationBarTintColor();
  static ui::Color tabBarTintColor();
  static ui::Color tabBarItemTitleNormalColor();
  // The tint colour in the main variant ("com.qtx.qtx"), grey 100 elsewhere.
  static ui::Color tabBarItemTitleSelectedColor();
  static ui::Color segmentTitleSelectedColor();

  // Colours per variant.
  static ui::Color loginBackgroudColor();
  static ui::Color navigationBarBarTintColor();
  static ui::Color segmentTitleNormalColor();
  static ui::Color segmentSelectionIndicatorColor();

  static ui::StatusBarStyle statusBarStyle();
  static double tabBarMiddleItemOffsetY();
  // Font fontNavigationBarTitle and white.
  static ui::TextAttributes navigationBarTitleAttributes();

  // System fonts. Below system version 8.2 the weighted ones give the plain system font.
  static ui::Font fontWithSize(double size);
  static ui::Font baseLightFontWithSize(double size);
  static ui::Font baseRegularFontWithSize(double size);
  static ui::Font baseMediumFontWithSize(double size);
  static ui::Font baseBoldFontWithSize(double size);
  static ui::Font baseFontWithSize(double size, int weight);
  static ui::Font fontNavigationBarTitle();
  static ui::Font fontNavigationBarItemTitle();
  // The numeric weight (100 thin ... 900 black) of "Thin", "Light", "Regular", "Medium",
  // "Semibold", "Bold", "Heavy" or "Black", matched exactly; any other name is regular.
  // 0 below system version 8.2.
  static int fontWeight(std::string_view name);
};
