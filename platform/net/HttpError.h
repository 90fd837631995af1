#pragma once
// Why an HTTP request failed. A failure with a reply (kinds status, contentType, parse)
// carries the HTTP status and the raw body; a local failure (no connection, time-out,
// a request that could not be built, TLS) carries neither. Any thread.
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace net {

enum class HttpErrorKind : int {
  unknown = 0,
  connection = 1,   // could not connect, resolve or talk to the server
  timeout = 2,      // the request's time-out passed
  encoding = 3,     // the request could not be built (parameters without a JSON form, unreadable file)
  status = 4,       // a reply with a status outside 200 to 299
  contentType = 5,  // a reply of a content type the client does not accept
  parse = 6,        // a reply body that does not decode (JSON mode)
  cancelled = 7,    // reported only by synchronous requests; asynchronous ones call nothing
  tls = 8,          // certificate or TLS failure
  tooLarge = 9,     // a reply body beyond the client's limit
  redirect = 10,    // a redirect not followed: to another scheme, past the limit, or taking the body to another origin
};

inline constexpr const char* kHttpErrorDomain = "net.http";

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::unknown;
  std::optional<int> status;  // present when there was a reply
  std::string body;           // the raw reply body, when there was a reply
  std::string contentType;    // the reply's content type, when there was a reply
  std::string message;        // for logs and people; never holds a secret

  bool hasResponse() const { return status.has_value(); }
  // The HTTP status of the reply, 0 when there was none.
  int statusCode() const { return status.value_or(0); }
  // domain "net.http", code = kind.
  foundation::Error toError() const { return {kHttpErrorDomain, static_cast<int>(kind), message}; }
};

const char* toString(HttpErrorKind kind);

}  // namespace net
