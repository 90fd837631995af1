#pragma once
// Short names from texts: "m" and the first 8 bytes of the text's MD5 digest in lower-case
// hex, cached for the process. Any thread.
#include <string>

class KarvoHash {
 public:
  static std::string md5(const std::string& text);
  // The same over zero-terminated UTF-8 (null in, empty out).
  static std::string hashName(const char* text);
  // How many texts the cache holds.
  static std::size_t cachedCount();
};
