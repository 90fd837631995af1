/*
 * Builds the JSON envelope of every reply made by these functions: successes pass through the
 * two-argument ok, refusals through error. A change to the envelope's shape therefore has to be
 * made in both.
 */
#include "server/core/ApiReply.h"

#include <nlohmann/json.hpp>

namespace kwlserver {

using nlohmann::json;

ApiReply ApiReply::ok(const json& data) { return ok(data, json::object()); }

ApiReply ApiReply::ok(const json& data, const json& meta) {
  json envelope = {{"meta", {{"success", true}, {"error_message", nullptr}, {"next_url", nullptr}}}, {"data", data}};
  if (meta.is_object()) {
    // The caller's members replace the defaults of the same name; this is how page() puts its
    // next_url over the null.
    for (auto it = meta.begin(); it != meta.end(); ++it) envelope["meta"][it.key()] = *it;
  }
  ApiReply reply;
  // Bytes that are not UTF-8 are written as the replacement character; by default dump would throw
  // on them.
  reply.body = envelope.dump(-1, ' ', false, json::error_handler_t::replace);
  return reply;
}

ApiReply ApiReply::page(const json& data, const std::optional<std::string>& nextUrl) {
  return ok(data, json{{"next_url", nextUrl ? json(*nextUrl) : json(nullptr)}});
}

ApiReply ApiReply::error(int status, const std::string& code, const std::string& message) {
  json envelope = {{"meta", {{"success", false}, {"error_message", message}, {"error_code", code}, {"next_url", nullptr}}},
                   {"data", nullptr}};
  ApiReply reply;
  reply.status = status;
  reply.body = envelope.dump(-1, ' ', false, json::error_handler_t::replace);
  reply.errorCode = code;
  return reply;
}

ApiReply ApiReply::badParameter(const std::string& message) { return error(400, "bad_parameter", message); }

// Status 400, not 404: the router keeps 404 for unknown operations and paths.
ApiReply ApiReply::notFound(const std::string& what) { return error(400, "not_found", what + " does not exist"); }

ApiReply ApiReply::forbidden(const std::string& message) { return error(400, "not_allowed", message); }

}  // namespace kwlserver
