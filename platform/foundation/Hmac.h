#pragma once
// HMAC-SHA256 and lower-case hex. Any thread.
#include <string>
#include <string_view>

namespace foundation {

// The raw 32-byte HMAC-SHA256 of `message` under `key`.
std::string hmacSha256(std::string_view key, std::string_view message);

// Bytes as lower-case hexadecimal, two digits per byte.
std::string hexEncode(std::string_view bytes);

}  // namespace foundation
