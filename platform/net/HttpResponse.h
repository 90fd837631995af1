#pragma once
// What came back. Value types; any thread.
#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace net {

struct HttpResponse {
  int status = 0;
  std::string url;  // after redirects
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string contentType;  // as sent, parameters included
  std::string body;

  std::optional<std::string> header(const std::string& name) const;  // case-insensitive
};

// A successful reply: the response and, in JSON mode, the decoded body (JSON null for an
// empty body); in raw mode `json` is null and the bytes are in response.body.
struct HttpReply {
  HttpResponse response;
  std::shared_ptr<const nlohmann::json> json;
};

}  // namespace net
