/*
 * Recomputes a request's signature from its path, trimmed body and timestamp header, and compares
 * it with the signature header. signatureGate wraps checkSignature for the server: nullopt lets a
 * request through, a reply stops it. The trimming helpers work on raw UTF-8 bytes. The gate owns
 * its copies of the secret and the path list, so it can outlive the caller's.
 */
#include "tests/support/SignatureCheck.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdint>

namespace kwltest {
namespace {

// Length of a space at `text[i]` (ASCII space or tab, or a UTF-8 Unicode space separator), else 0.
std::size_t spaceAt(std::string_view text, std::size_t i) {
  // Reads past the end give 0 instead of leaving the view. The cast to unsigned char matters where
  // char is signed: 0xC2 would otherwise compare as a negative number.
  const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  if (byte(i) == 0x20 || byte(i) == 0x09) return 1;
  if (byte(i) == 0xC2 && byte(i + 1) == 0xA0) return 2;                       // U+00A0
  if (byte(i) == 0xE1 && byte(i + 1) == 0x9A && byte(i + 2) == 0x80) return 3;  // U+1680
  if (byte(i) == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) <= 0x8A || byte(i + 2) == 0xAF)) return 3;
  if (byte(i) == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F) return 3;  // U+205F
  if (byte(i) == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return 3;  // U+3000
  return 0;
}

// Whether a space of `len` bytes ends exactly at `end`.
std::size_t spaceEndingAt(std::string_view text, std::size_t end) {
  // Tries each length backwards from the end. For a text ending in E3 80 80, lengths 1 and 2 start
  // at an 0x80 byte and give 0, and length 3 matches. The bound len <= end keeps end - len from
  // wrapping.
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    if (spaceAt(text, end - len) == len) return len;
  }
  return 0;
}

}  // namespace

std::string opensslSignature(std::string_view secret, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
  // Base64 takes 4 characters for each started group of 3 bytes: a 32-byte digest needs 4 * ((32 +
  // 2) / 3) = 44. EVP_EncodeBlock also writes a NUL after them, which lands on the string's own
  // terminator.
  std::string out(4 * ((length + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, static_cast<int>(length));
  out.resize(static_cast<std::size_t>(std::max(written, 0)));
  return out;
}

std::string signedBodyText(const FakeRequest& request) {
  const auto type = request.header("Content-Type").value_or("");
  // A prefix match, because the header goes on with the boundary parameter.
  if (type.rfind("multipart/form-data", 0) == 0) return {};
  std::string_view body = request.body;
  std::size_t begin = 0, end = body.size();
  while (begin < end) {
    const std::size_t n = spaceAt(body, begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    const std::size_t n = spaceEndingAt(body, end);
    if (n == 0) break;
    end -= n;
  }
  return std::string(body.substr(begin, end - begin));
}

SignatureVerdict checkSignature(const FakeRequest& request, std::string_view secret) {
  const auto timestamp = request.header("X-KWL-AUTH-TIMESTAMP");
  const auto signature = request.header("X-KWL-AUTH-SIGNATURE");
  if (!timestamp || !signature) return SignatureVerdict::missing;
  // The parts are joined without separators: path "/a", body " x " and timestamp "5" sign "/ax5".
  const std::string expected = opensslSignature(secret, request.path + signedBodyText(request) + *timestamp);
  return expected == *signature ? SignatureVerdict::valid : SignatureVerdict::mismatch;
}

std::function<std::optional<FakeReply>(const FakeRequest&)> signatureGate(std::string secret,
                                                                        std::vector<std::string> unsignedPaths) {
  return [secret = std::move(secret), unsignedPaths = std::move(unsignedPaths)](const FakeRequest& request)
             -> std::optional<FakeReply> {
    if (std::find(unsignedPaths.begin(), unsignedPaths.end(), request.path) != unsignedPaths.end()) return std::nullopt;
    const auto verdict = checkSignature(request, secret);
    if (verdict == SignatureVerdict::valid) return std::nullopt;
    const char* why = verdict == SignatureVerdict::missing ? "signature missing" : "signature mismatch";
    return FakeReply::json(std::string("{\"meta\":{\"error_message\":\"") + why + "\"},\"data\":null}", 403);
  };
}

}  // namespace kwltest
