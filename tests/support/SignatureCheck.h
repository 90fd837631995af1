#pragma once
// An independent check of signed requests for the fake API server: recomputes
// Base64(HMAC-SHA256(secret, path + trimmed body + timestamp)) with OpenSSL directly from
// what the server received (a multipart body counts as empty). Any thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/FakeApiServer.h"

namespace kwltest {

enum class SignatureVerdict { unknown = 0, valid, missing, mismatch };

// Base64 of the HMAC-SHA256 of `message` keyed with `secret`.
std::string opensslSignature(std::string_view secret, std::string_view message);
// The body text the server expects to be signed: the body without spaces, tabs and other
// Unicode space separators at both ends; "" for a multipart request.
std::string signedBodyText(const FakeRequest& request);
SignatureVerdict checkSignature(const FakeRequest& request, std::string_view secret);

// A gate for FakeApiServer::setGate: 403 with an error envelope for a request whose
// signature is missing or wrong, except for the paths listed as unsigned.
std::function<std::optional<FakeReply>(const FakeRequest&)> signatureGate(std::string secret,
                                                                        std::vector<std::string> unsignedPaths = {});

}  // namespace kwltest
