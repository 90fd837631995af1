#pragma once
// The digest of request signing. Keeps no state; any thread.
#include <string>
#include <string_view>

class KWLSignaureUtil {
 public:
  // The 32-byte HMAC-SHA256 of the message's UTF-8 bytes keyed with the key's UTF-8
  // bytes; each is taken up to its first NUL character, if any.
  static std::string hmacWithKey(std::string_view key, std::string_view data);
};
