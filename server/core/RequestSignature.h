#pragma once
// The check of a signed request: Base64(HMAC-SHA256(key, path + body text + timestamp)),
// where the path is the decoded path alone (no query), the body text is the body with
// tabs and Unicode space separators removed at both ends (line breaks stay; a multipart
// body counts as empty), and the timestamp is the decimal text of the header. Key and
// message count up to a first NUL, as the client's digest does. Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kwlserver {

inline constexpr const char* kTimestampHeader = "X-KWL-AUTH-TIMESTAMP";
inline constexpr const char* kSignatureHeader = "X-KWL-AUTH-SIGNATURE";
inline constexpr const char* kAppIdentifierHeader = "X-KWL-APP-IDENTIFIER";

enum class SignatureVerdict {
  unknown = 0,
  valid,
  missing,        // a header is absent or empty
  badTimestamp,   // not whole seconds in decimal digits
  stale,          // further from the server's clock than the allowed skew
  mismatch,       // the digest differs: another key, path, body or timestamp
};

struct SignedRequest {
  std::string_view path;
  std::string_view body;
  bool multipart = false;
  std::optional<std::string_view> timestamp;
  std::optional<std::string_view> signature;
};

class RequestSignature {
 public:
  // The body text that enters the digest.
  static std::string signedBodyText(std::string_view body);
  // Base64 of the HMAC-SHA256 of path + bodyText + timestamp keyed with `key`.
  static std::string signature(std::string_view key, std::string_view path, std::string_view bodyText,
                               std::string_view timestamp);
  // The verdict on a request, with the server's clock and the allowed skew in seconds.
  static SignatureVerdict check(const SignedRequest& request, std::string_view key, std::int64_t nowSeconds,
                                std::int64_t skewSeconds);
  // A sentence for the error envelope.
  static const char* describe(SignatureVerdict verdict);
};

}  // namespace kwlserver
