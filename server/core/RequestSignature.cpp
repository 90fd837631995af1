#include "server/core/RequestSignature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>

namespace kwlserver {

namespace {

std::string_view upToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

bool isSpaceSeparator(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The code point starting at `i` and its length in bytes; length 0 for a byte that does
// not start a well-formed sequence (such a byte is never a space).
std::pair<char32_t, std::size_t> decodeAt(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > s.size()) return {0, 0};
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  return {c, length};
}

bool decimalSeconds(std::string_view text, std::int64_t* out) {
  if (text.empty() || text.size() > 18) return false;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *out = value;
  return true;
}

std::string base64(const unsigned char* data, std::size_t length) {
  std::string out(4 * ((length + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(length));
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

}  // namespace

std::string RequestSignature::signedBodyText(std::string_view body) {
  std::size_t begin = 0;
  while (begin < body.size()) {
    auto [c, length] = decodeAt(body, begin);
    if (length == 0 || !isSpaceSeparator(c)) break;
    begin += length;
  }
  std::size_t end = body.size();
  while (end > begin) {
    // A code point ends at `end` when a lead byte at most four bytes back decodes to it.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(body[start]) & 0xC0) == 0x80) --start;
    auto [c, length] = decodeAt(body, start);
    if (length != end - start || !isSpaceSeparator(c)) break;
    end = start;
  }
  return std::string(body.substr(begin, end - begin));
}

std::string RequestSignature::signature(std::string_view key, std::string_view path, std::string_view bodyText,
                                        std::string_view timestamp) {
  std::string message;
  message.reserve(path.size() + bodyText.size() + timestamp.size());
  message.append(path).append(bodyText).append(timestamp);
  const std::string_view k = upToNul(key), m = upToNul(message);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), k.data(), static_cast<int>(k.size()), reinterpret_cast<const unsigned char*>(m.data()), m.size(),
       digest, &length);
  return base64(digest, length);
}

SignatureVerdict RequestSignature::check(const SignedRequest& request, std::string_view key, std::int64_t nowSeconds,
                                         std::int64_t skewSeconds) {
  if (!request.timestamp || request.timestamp->empty() || !request.signature || request.signature->empty()) {
    return SignatureVerdict::missing;
  }
  std::int64_t seconds = 0;
  if (!decimalSeconds(*request.timestamp, &seconds)) return SignatureVerdict::badTimestamp;
  if (std::llabs(nowSeconds - seconds) > skewSeconds) return SignatureVerdict::stale;
  const std::string bodyText = request.multipart ? std::string() : signedBodyText(request.body);
  const std::string expected = signature(key, request.path, bodyText, *request.timestamp);
  if (expected.size() != request.signature->size() ||
      CRYPTO_memcmp(expected.data(), request.signature->data(), expected.size()) != 0) {
    return SignatureVerdict::mismatch;
  }
  return SignatureVerdict::valid;
}

const char* RequestSignature::describe(SignatureVerdict verdict) {
  switch (verdict) {
    case SignatureVerdict::valid: return "the signature is valid";
    case SignatureVerdict::missing: return "the request is not signed: X-KWL-AUTH-TIMESTAMP and X-KWL-AUTH-SIGNATURE are required";
    case SignatureVerdict::badTimestamp: return "X-KWL-AUTH-TIMESTAMP is not a whole number of seconds";
    case SignatureVerdict::stale: return "X-KWL-AUTH-TIMESTAMP is too far from the server's clock";
    case SignatureVerdict::mismatch: return "the signature does not match the request";
    case SignatureVerdict::unknown: break;
  }
  return "the signature could not be checked";
}

}  // namespace kwlserver
