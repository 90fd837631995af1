/*
 * Computes the raw digest after upToNul() cuts both inputs; without a NUL, find() gives npos and
 * substr() keeps the whole text.
 */
#include "network/KWLSignaureUtil.h"

#include "platform/foundation/Hmac.h"

namespace {
std::string_view upToNul(std::string_view text) { return text.substr(0, text.find('\0')); }
}  // namespace

std::string KWLSignaureUtil::hmacWithKey(std::string_view key, std::string_view data) {
  return foundation::hmacSha256(upToNul(key), upToNul(data));
}
