/*
 * Turns bytes into lower-case hexadecimal text, random ones for new keys and a SHA-256 digest for
 * stored secrets, while decimal digits are drawn straight from random bytes.
 */
#include "server/core/Secrets.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace kwlserver {

namespace {

std::string hex(const unsigned char* data, std::size_t length) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    // The high half goes first, so the byte 0x3F gives "3f".
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0xF]);
  }
  return out;
}

std::vector<unsigned char> randomBytes(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    // Without randomness no key may be made at all.
    throw std::runtime_error("the system's random generator failed");
  }
  return bytes;
}

}  // namespace

std::string Secrets::randomHex(std::size_t bytes) {
  auto data = randomBytes(bytes);
  return hex(data.data(), data.size());
}

std::string Secrets::randomDigits(std::size_t count) {
  std::string out;
  while (out.size() < count) {
    // A byte from 250 to 255 is dropped, so each digit has exactly 25 byte values behind it (7, 17
    // and so on to 247 give 7). The outer loop draws another batch until `count` digits are found.
    for (unsigned char b : randomBytes(count)) {
      if (b < 250 && out.size() < count) out.push_back(static_cast<char>('0' + b % 10));  // 250 keeps digits uniform
    }
  }
  return out;
}

std::string Secrets::hash(std::string_view secret) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(secret.data(), secret.size(), digest, &length, EVP_sha256(), nullptr);
  return hex(digest, length);
}

}  // namespace kwlserver
