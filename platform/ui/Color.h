#pragma once
// An RGBA colour with components 0...1, or a pattern that tiles an image.
// Value type; any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace ui {

class Image;

struct Color {
  double red = 0, green = 0, blue = 0, alpha = 0;
  // Set for a pattern colour: the image is tiled from the view's origin.
  std::shared_ptr<const Image> pattern;

  static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a, nullptr}; }
  // Components 0...255 and alpha 0...1, as the screens write them.
  static Color rgb255(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a, nullptr}; }
  static Color white(double w, double a = 1) { return {w, w, w, a, nullptr}; }
  // "#RRGGBB", "#RRGGBBAA", "RRGGBB", "0xRRGGBB" or "#RGB"; nullopt when the text is not one of these.
  static std::optional<Color> fromHex(std::string_view hex);
  static Color fromHexOr(std::string_view hex, Color fallback) { return fromHex(hex).value_or(fallback); }
  static Color patternImage(std::shared_ptr<const Image> image);

  static Color clearColor() { return {}; }
  static Color blackColor() { return rgba(0, 0, 0); }
  static Color whiteColor() { return rgba(1, 1, 1); }
  static Color redColor() { return rgba(1, 0, 0); }
  static Color grayColor() { return rgba(0.5, 0.5, 0.5); }
  static Color lightGrayColor() { return white(2.0 / 3); }
  static Color darkGrayColor() { return white(1.0 / 3); }

  Color withAlpha(double a) const {
    Color c = *this;
    c.alpha = a;
    return c;
  }
  bool isClear() const { return alpha <= 0 && !pattern; }
  bool operator==(const Color& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha && pattern == o.pattern;
  }
  // Componentwise, within half a step of 255.
  bool nearlyEquals(const Color& o) const;
  // Straight 8-bit components.
  std::uint32_t rgba8() const;
  // Linear interpolation, t in 0...1 (patterns jump at the end).
  static Color interpolate(const Color& from, const Color& to, double t);
};

}  // namespace ui
