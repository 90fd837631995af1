/*
 * Computes a keyed digest with OpenSSL's one-shot HMAC call and, separately, spells bytes as hex
 * text, so a printable digest takes both calls in turn.
 */
#include "platform/foundation/Hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace foundation {

std::string hmacSha256(std::string_view key, std::string_view message) {
  // OpenSSL wants non-null pointers even for empty input.
  static const unsigned char kEmpty = 0;
  const auto* keyBytes = key.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key.data());
  const auto* messageBytes = message.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(message.data());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (!HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()), messageBytes, message.size(), digest,
            &digestLength)) {
    // Failure shows only as an empty string, which a successful digest never is.
    return {};
  }
  return std::string(reinterpret_cast<const char*>(digest), digestLength);
}

std::string hexEncode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High half first, so 0xAF gives "af". The unsigned loop variable keeps the index within 0 to
    // 15.
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

}  // namespace foundation
