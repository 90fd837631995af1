/*
 * Joins four random 32-bit words into one text of hexadecimal digits.
 */
#include "sharing/KWLShareRandom.h"

#include <random>

std::string kwl_randomOAuthState() {
  static const char* hex = "0123456789abcdef";
  std::random_device device;  // the kernel's random source on Linux
  std::string out;
  for (int i = 0; i < 4; ++i) {
    auto word = static_cast<std::uint32_t>(device());
    // The lowest four bits come first, so 0x1a2b3c4d is written as d4c3b2a1.
    for (int n = 0; n < 8; ++n, word >>= 4) out += hex[word & 15];
  }
  return out;
}
