#pragma once
// Making and storing secrets: random keys from the system's generator, and the SHA-256
// under which a secret is kept in the database (the secret itself is never stored, so
// a copy of the file signs nobody in and publishes nothing). Any thread.
#include <string>
#include <string_view>

namespace kwlserver {

class Secrets {
 public:
  // `bytes` random bytes as lower-case hexadecimal.
  static std::string randomHex(std::size_t bytes);
  // `count` random decimal digits.
  static std::string randomDigits(std::size_t count);
  // SHA-256 of the text as lower-case hexadecimal.
  static std::string hash(std::string_view secret);
};

}  // namespace kwlserver
