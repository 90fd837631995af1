#include "app/ui/UIColor+KWLAddition.h"

#include <string>

#include "platform/foundation/Log.h"

ui::Color kwl_colorWithHex(std::uint32_t hex, double alpha) {
  return ui::Color::rgba(((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha);
}

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

ui::Color kwl_colorWithHexString(std::string_view text, double alpha) {
  std::string_view digits = text;
  if (digits.substr(0, 2) == "0X") {
    digits.remove_prefix(2);
  } else if (digits.substr(0, 1) == "#") {
    digits.remove_prefix(1);
  }
  int component[3] = {0, 0, 0};
  bool valid = digits.size() >= 6;
  for (int i = 0; valid && i < 3; ++i) {
    const int hi = hexDigit(digits[2 * i]), lo = hexDigit(digits[2 * i + 1]);
    valid = hi >= 0 && lo >= 0;
    component[i] = hi * 16 + lo;
  }
  if (!valid) {
    foundation::logWarning("UIColor", "not a colour text: \"" + std::string(text) + "\"; black used");
    return ui::Color::rgba(0, 0, 0, alpha);
  }
  return ui::Color::rgba(component[0] / 255.0, component[1] / 255.0, component[2] / 255.0, alpha);
}
