#pragma once
// Hexadecimal text as the kernel and wire formats print it: single digits, fixed-width byte
// strings and short numbers. Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace net {

// The value of one hexadecimal digit (either case), or -1 for any other character.
int hexDigitValue(char c);

// Exactly 2 * out.size() digits into out, first pair first. False, with `out` unspecified,
// for a wrong length or a non-digit.
bool parseHexBytes(std::string_view text, std::span<std::uint8_t> out);

// A number of 1 to `maxDigits` digits (at most 8), or nothing.
std::optional<std::uint32_t> parseHexNumber(std::string_view text, std::size_t maxDigits = 8);

}  // namespace net
