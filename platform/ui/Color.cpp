/*
 * Converts colours from hex text and to packed 8-bit form, and compares and blends them component
 * by component, with the pattern image handled separately from the numbers.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<Color> Color::fromHex(std::string_view hex) {
  if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  else if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
  // Checking every digit first means hexDigit cannot return -1 in the arithmetic below; after that
  // the length alone picks the format.
  for (char c : hex) {
    if (hexDigit(c) < 0) return std::nullopt;
  }
  auto byteAt = [&](std::size_t i) { return hexDigit(hex[i]) * 16 + hexDigit(hex[i + 1]); };
  if (hex.size() == 3) {
    // Multiplying by 17 doubles the digit: 8 becomes 136, which is 0x88, and f becomes 255.
    return rgb255(hexDigit(hex[0]) * 17, hexDigit(hex[1]) * 17, hexDigit(hex[2]) * 17);
  }
  if (hex.size() == 6) return rgb255(byteAt(0), byteAt(2), byteAt(4));
  if (hex.size() == 8) return rgb255(byteAt(0), byteAt(2), byteAt(4), byteAt(6) / 255.0);
  return std::nullopt;
}

Color Color::patternImage(std::shared_ptr<const Image> image) {
  Color c = rgba(0, 0, 0, 1);
  c.pattern = std::move(image);
  return c;
}

bool Color::nearlyEquals(const Color& o) const {
  const double eps = 0.5 / 255;
  return pattern == o.pattern && std::fabs(red - o.red) <= eps && std::fabs(green - o.green) <= eps &&
         std::fabs(blue - o.blue) <= eps && std::fabs(alpha - o.alpha) <= eps;
}

std::uint32_t Color::rgba8() const {
  // Clamping comes first so an out-of-range component cannot spill into its neighbour's byte. 0.5
  // gives 127.5 and rounds to 128; opaque red packs to 0xFF0000FF.
  auto q = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return (q(red) << 24) | (q(green) << 16) | (q(blue) << 8) | q(alpha);
}

Color Color::interpolate(const Color& from, const Color& to, double t) {
  // The ends return the inputs unchanged, free of rounding, and this is where the pattern switches
  // to that of the target colour.
  if (t >= 1) return to;
  if (t <= 0) return from;
  Color c;
  c.red = from.red + (to.red - from.red) * t;
  c.green = from.green + (to.green - from.green) * t;
  c.blue = from.blue + (to.blue - from.blue) * t;
  c.alpha = from.alpha + (to.alpha - from.alpha) * t;
  c.pattern = from.pattern;
  return c;
}

}  // namespace ui
