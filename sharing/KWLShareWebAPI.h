#pragma once
// The social networks' web endpoints (OAuth code exchange, user information, token
// renewal, status posts, Graph): real HTTP requests to the origin the configuration names
// per network ("social": {"<site>": {"web_origin": "https://…"}}). Query values are
// percent-encoded; replies are JSON. Tokens and secrets travel only in the request, never
// in a log line. Main queue for the asynchronous calls; bytes() blocks and may run on any
// thread but the main one.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"
#include "platform/services/SocialSdk.h"

class KWLShareWebAPI {
 public:
  using Completion = std::function<void(const foundation::Result<foundation::Value>&)>;

  // The configured origin of a network's web API, without a trailing slash; nullopt when
  // the configuration names none.
  static std::optional<std::string> origin(services::SocialSite site);

  // GET origin + path + "?" + query; the completion runs once on the main queue with the
  // decoded reply (any JSON value) or the failure (no origin, transport, status, not JSON).
  static void get(services::SocialSite site, const std::string& path, const foundation::Value& query,
                  Completion completion);
  // POST of a form-encoded body, with `headers` added (an Authorization that signs it).
  static void postForm(services::SocialSite site, const std::string& path, const foundation::Value& form,
                       Completion completion, net::HttpHeaders headers = {});
  // The bytes at an absolute http(s) address, or nullopt (blocks; at most 10 s, 8 MiB).
  static std::optional<std::string> bytes(const std::string& url);

  // "a=1&b=x%20y" of a dictionary's text and number entries, in its order.
  static std::string formEncoded(const foundation::Value& parameters);
};
