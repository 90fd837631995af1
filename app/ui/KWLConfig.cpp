/*
 * Supplies the colours, fonts and bar styles of the interface, some fixed and some depending on
 * the running variant of the app. Most variant-dependent colours switch on variant(), while the
 * selected tab title compares the bundle identifier itself. The weighted fonts all go through
 * baseFontWithSize. Nothing is cached here, so each call works out its value again.
 */
#include "app/ui/KWLConfig.h"

#include <array>
#include <utility>

#include "app/core/KWLAppKey.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"

namespace {
// One level from 0 to 255 for all three channels: grey(245) is RGB (245, 245, 245).
ui::Color grey(int n) { return ui::Color::rgb255(n, n, n); }
// White level 0 is black; 0.9 is the alpha, so the colour is slightly translucent.
ui::Color blackAt90() { return ui::Color::white(0, 0.9); }
// Gates both baseFontWithSize and fontWeight, so the two agree on whether weights apply.
bool weightedFonts() { return ui::Device::current().systemVersionAtLeast("8.2"); }

enum class Variant { None, Primary, Secondary, Third, Fourth, Fifth, Sixth };
// The variant tests in their order; the first that holds decides.
Variant variant() {
  if (KWLAppKey::isPrimary()) return Variant::Primary;
  if (KWLAppKey::isSecondary()) return Variant::Secondary;
  if (KWLAppKey::isThird()) return Variant::Third;
  if (KWLAppKey::isFourth()) return Variant::Fourth;
  if (KWLAppKey::isFifth()) return Variant::Fifth;
  if (KWLAppKey::isSixth()) return Variant::Sixth;
  // None is an ordinary result, so each switch on variant() has to yield a value for it too.
  return Variant::None;
}
}  // namespace

ui::Color KWLConfig::defaultTintColor() { return ui::Color::rgb255(255, 83, 83); }
ui::Color KWLConfig::defaultHighlightedColor() { return ui::Color::rgb255(212, 73, 50); }
ui::Color KWLConfig::defaultCellHighlightedColor() { return grey(245); }
ui::Color KWLConfig::defaultRedColor() { return ui::Color::rgb255(255, 36, 63); }
ui::Color KWLConfig::defaultGrayColor() { return grey(164); }
ui::Color KWLConfig::defaultLightGrayColor() { return grey(228); }
ui::Color KWLConfig::divideLineColor() { return defaultLightGrayColor(); }
ui::Color KWLConfig::defaultBlackColor() { return grey(40); }
ui::Color KWLConfig::defaultWhiteColor() { return grey(255); }
ui::Color KWLConfig::fieldLabelColor() { return grey(178); }
ui::Color KWLConfig::liveTitleColor() { return grey(114); }
ui::Color KWLConfig::defaultBackgroudColor() { return grey(240); }
ui::Color KWLConfig::rankCellEarningLabelTextColor() { return grey(155); }
ui::Color KWLConfig::navigationBarTintColor() { return ui::Color::whiteColor(); }
ui::Color KWLConfig::tabBarTintColor() { return ui::Color::whiteColor(); }
ui::Color KWLConfig::tabBarItemTitleNormalColor() { return ui::Color::grayColor(); }
ui::Color KWLConfig::tabBarItemTitleSelectedColor() {
  // The whole identifier has to match; one that merely starts with this text gets the grey.
  return KWLAppKey::appBundleID() == "com.qtx.qtx" ? defaultTintColor() : grey(100);
}
ui::Color KWLConfig::segmentTitleSelectedColor() { return ui::Color::whiteColor(); }

ui::Color KWLConfig::loginBackgroudColor() {
  switch (variant()) {
    case Variant::Primary: return ui::Color::whiteColor();
    case Variant::Secondary: return ui::Color::rgb255(255, 240, 140);
    case Variant::Third: return ui::Color::rgb255(172, 248, 232);
    case Variant::Fourth: return grey(255);
    case Variant::Sixth: return ui::Color::rgb255(86, 67, 168);
    // Fifth and None leave the switch and share the translucent black below. With every enumerator
    // listed and no default, a compiler can warn when a new variant is not handled.
    case Variant::Fifth:
    case Variant::None: break;
  }
  return blackAt90();
}

ui::Color KWLConfig::navigationBarBarTintColor() {
  switch (variant()) {
    case Variant::Third: return ui::Color::rgb255(88, 221, 198);
    case Variant::Fourth: return ui::Color::rgb255(255, 90, 70);
    case Variant::Sixth: return ui::Color::rgb255(86, 67, 168);
    // Primary, Secondary, Fifth and None end here, and so would a newly added variant, without any
    // warning.
    default: return blackAt90();
  }
}

ui::Color KWLConfig::segmentTitleNormalColor() {
  switch (variant()) {
    case Variant::Third:
    case Variant::Fourth:
    // The same three variants that have their own navigation bar colour get white titles; the
    // rest, with the near-black bar, get a mid grey.
    case Variant::Sixth: return grey(255);
    default: return grey(150);
  }
}

ui::Color KWLConfig::segmentSelectionIndicatorColor() {
  switch (variant()) {
    // Secondary has its own indicator colour although its navigation bar and normal segment titles
    // use the defaults.
    case Variant::Secondary: return ui::Color::rgb255(255, 232, 20);
    case Variant::Third:
    case Variant::Fourth:
    case Variant::Sixth: return grey(255);
    default: return defaultTintColor();  // RGB(255, 83, 83) in the main and international variants
  }
}

ui::StatusBarStyle KWLConfig::statusBarStyle() { return ui::StatusBarStyle::LightContent; }
double KWLConfig::tabBarMiddleItemOffsetY() { return 0.0; }

ui::TextAttributes KWLConfig::navigationBarTitleAttributes() {
  ui::TextAttributes a;
  a.font = fontNavigationBarTitle();
  a.foregroundColor = ui::Color::whiteColor();
  return a;
}

// Sets no weight on any system version, unlike the base functions below.
ui::Font KWLConfig::fontWithSize(double size) { return ui::Font::systemFont(size); }
ui::Font KWLConfig::baseLightFontWithSize(double size) { return baseFontWithSize(size, 300); }
ui::Font KWLConfig::baseRegularFontWithSize(double size) { return baseFontWithSize(size, 400); }
ui::Font KWLConfig::baseMediumFontWithSize(double size) { return baseFontWithSize(size, 500); }
ui::Font KWLConfig::baseBoldFontWithSize(double size) { return baseFontWithSize(size, 700); }

// A weight of 0 or less leaves the system font's own weight in place, so the 0 that fontWeight can
// return may be passed straight in. With size 16 and weight 300, the font gets weight 300 from
// system version 8.2 on and is the plain size 16 font before that.
ui::Font KWLConfig::baseFontWithSize(double size, int weight) {
  ui::Font font = ui::Font::systemFont(size);
  if (weightedFonts() && weight > 0) font.weight = weight;
  return font;
}

ui::Font KWLConfig::fontNavigationBarTitle() { return baseBoldFontWithSize(19); }
ui::Font KWLConfig::fontNavigationBarItemTitle() { return baseLightFontWithSize(16); }

int KWLConfig::fontWeight(std::string_view name) {
  // 0 means that no weight should be set, which differs from 400, an explicit regular weight.
  if (!weightedFonts()) return 0;
  static constexpr std::array<std::pair<std::string_view, int>, 8> kWeights{{
      {"Thin", 100},
      {"Light", 300},
      {"Regular", 400},
      {"Medium", 500},
      {"Semibold", 600},
      {"Bold", 700},
      {"Heavy", 800},
      {"Black", 900},
  }};
  for (const auto& [n, w] : kWeights) {
    // The comparison is exact, including case: "Bold" gives 700, while "bold" matches no entry and
    // ends as 400.
    if (n == name) return w;
  }
  // An unknown name counts as Regular instead of failing.
  return 400;
}
