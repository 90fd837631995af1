/*
 * Builds Font values from names by matching weight words, and asks TextLayout for line metrics at
 * each call, so a changed size or weight needs no refresh.
 */
#include "platform/ui/Font.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/ui/TextLayout.h"

namespace ui {

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: tolower is undefined for negative char values, which
  // UTF-8 bytes can be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}
}  // namespace

int Font::weightForName(std::string_view weightName) {
  const std::string n = lower(weightName);
  if (n == "ultralight" || n == "extralight") return 100;
  if (n == "thin") return 200;
  if (n == "light") return 300;
  if (n == "medium") return 500;
  if (n == "semibold" || n == "demibold") return 600;
  if (n == "bold") return 700;
  if (n == "heavy" || n == "extrabold") return 800;
  if (n == "black") return 900;
  return 400;
}

Font Font::systemFont(double size, std::string_view weightName) {
  return Font{kSystemFamily, size, weightForName(weightName), false};
}

// The family part of the name is not used. "PingFangSC-Medium" takes the text after the last dash
// and gets 500; without a dash, "bold" anywhere in the name gives 700, otherwise 400 stays.
Font Font::named(std::string_view name, double size) {
  Font f = systemFont(size);
  const auto dash = name.rfind('-');
  if (dash != std::string_view::npos) f.weight = weightForName(name.substr(dash + 1));
  else if (lower(name).find("bold") != std::string::npos) f.weight = 700;
  return f;
}

double Font::lineHeight() const { return TextLayout::fontMetrics(*this).lineHeight; }
double Font::ascender() const { return TextLayout::fontMetrics(*this).ascender; }
double Font::descender() const { return TextLayout::fontMetrics(*this).descender; }

}  // namespace ui
