/*
 * Checks text against a keyboard type byte by byte, restricting just the number, decimal and phone
 * pads.
 */
#include "platform/ui/TextInput.h"

namespace ui {

bool keyboardTypeAccepts(KeyboardType type, std::string_view text) {
  // One bad byte refuses the whole string, so "12a" fails on a number pad; empty text passes.
  auto all = [&](auto pred) {
    for (char c : text) {
      if (!pred(c)) return false;
    }
    return true;
  };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  switch (type) {
    case KeyboardType::NumberPad:
      return all(digit);
    case KeyboardType::DecimalPad:
      return all([&](char c) { return digit(c) || c == '.'; });
    case KeyboardType::PhonePad:
      return all([&](char c) { return digit(c) || c == '+' || c == '*' || c == '#'; });
    default:
      return true;
  }
}

}  // namespace ui
