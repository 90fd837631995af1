#pragma once
// Signed requests on the HTTP client. A signed request carries two headers added after its
// body was encoded:
//   "X-KWL-AUTH-TIMESTAMP": whole seconds since 1970 on the clock, in decimal;
//   "X-KWL-AUTH-SIGNATURE": Base64 of HMAC-SHA256, keyed with the variant's API secret,
//     over the URL's decoded path, the body text trimmed of spaces and tabs at both ends
//     (a multipart body counts as empty) and the timestamp, joined without separators.
// The body that is sent is not changed by the trimming. The secret is never logged.
//
// Threads: build and sign on the main queue; completions and signal events arrive on the
// main queue.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/net/HttpError.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/rx/Signal.h"

namespace net {
class HttpClient;
class Cancellable;
}  // namespace net

inline constexpr const char* KWLAuthTimestampHeader = "X-KWL-AUTH-TIMESTAMP";
inline constexpr const char* KWLAuthSignatureHeader = "X-KWL-AUTH-SIGNATURE";

// The path component of a URL text: without scheme, host, query or fragment, with its
// percent-escapes decoded ("/api/v4/readMe").
std::string kwl_signaturePath(std::string_view url);
// The Base64 HMAC-SHA256 of `message` keyed with `secret` (44 characters).
std::string signatureMessage(std::string_view secret, std::string_view message);
// The signed message for a path, a body text and a timestamp text.
std::string kwl_signatureMessageText(std::string_view path, std::string_view body, std::string_view timestamp);

// With the flag off the request itself; with it on a copy carrying the two headers,
// signed with the running variant's API secret.
net::HttpRequest signatureRequest(net::HttpRequest request, std::string_view url, bool signatureEnabled);
// The same with a given secret (the API secret above is read from the configuration).
net::HttpRequest signatureRequestWithSecret(net::HttpRequest request, std::string_view url, std::string_view secret);

// A request of `method` with `parameters`: in the query for GET, HEAD and DELETE, else as
// the compact JSON body ("application/json"); JSON null sends no parameters. Parameters
// with no JSON form: nullopt, and `error` says why.
std::optional<net::HttpRequest> kwl_jsonRequest(std::string_view url, const foundation::Value& parameters,
                                                net::HttpMethod method, net::HttpError* error);
// Multipart text fields for `parameters`: texts as they are, numbers and booleans as their
// text, nested dictionaries as key[sub] and lists as key[] (null gives an empty text).
void kwl_appendFormFields(net::MultipartForm& form, const foundation::Value& parameters);

// A signed POST with blocks. Returns the request in flight, or nullptr when it could not
// be built: then `failure` runs once, later, on the main queue, and nothing is sent.
std::shared_ptr<net::Cancellable> kwl_POST(const std::shared_ptr<net::HttpClient>& client, std::string_view url,
                                           const foundation::Value& parameters,
                                           std::function<void(const net::HttpReply&)> success,
                                           std::function<void(const net::HttpError&)> failure);
// A signal of one request (signed when the flag is on): one value, the reply with its
// HTTP response, then completion; or the error. Each subscription sends its own request,
// signed at that moment; disposing of it cancels the request. Parameters with no JSON
// form fail the signal with the encoding error.
rx::Signal<net::HttpReply> kwl_requestPath(const std::shared_ptr<net::HttpClient>& client, std::string_view url,
                                           const foundation::Value& parameters, net::HttpMethod method,
                                           bool signaureEnabled);
rx::Signal<net::HttpReply> kwl_POST(const std::shared_ptr<net::HttpClient>& client, std::string_view url,
                                    const foundation::Value& parameters);
// A signed multipart POST: the parameters become text fields, then `constructingBody`
// adds its parts.
rx::Signal<net::HttpReply> kwl_POST(const std::shared_ptr<net::HttpClient>& client, std::string_view url,
                                    const foundation::Value& parameters,
                                    std::function<void(net::MultipartForm&)> constructingBody);
