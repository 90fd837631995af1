#pragma once
// Colours that arrive as data (server settings, gift and heart colours). Any thread.
#include <cstdint>
#include <string_view>

#include "platform/ui/Color.h"

// Red from bits 16-23, green 8-15, blue 0-7; the alpha as given.
ui::Color kwl_colorWithHex(std::uint32_t hex, double alpha);
// Six hexadecimal digits RRGGBB after an optional "#" or upper-case "0X"; characters after
// the sixth are ignored. Text too short or not hexadecimal gives black at `alpha` and
// logs a warning; it never fails.
ui::Color kwl_colorWithHexString(std::string_view text, double alpha);
