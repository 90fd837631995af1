#pragma once
// A reply of the API in the envelope the client reads: a JSON object with "meta"
// ("success", "error_message", "next_url" and, for failures, "error_code") and "data".
// Any 2xx status is a success for the client; an error carries its text in
// meta.error_message. A value; any thread.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>

namespace kwlserver {

struct ApiReply {
  int status = 200;
  std::string body;       // the JSON text
  std::string errorCode;  // for the log; empty on success
  // A refusal whose writes are kept all the same (a failed code attempt counts).
  bool keepChanges = false;
  // Work that waits on another program (the messaging server): run once the operation's
  // writes are committed and the database's lock is let go, and its reply is the answer.
  // So a slow peer slows only its own request.
  std::function<ApiReply()> afterUnlock;

  static ApiReply ok(const nlohmann::json& data);
  // With further members of "meta" (for example the next poll time).
  static ApiReply ok(const nlohmann::json& data, const nlohmann::json& meta);
  // A list page: meta.next_url is the next page's path, or null after the last.
  static ApiReply page(const nlohmann::json& data, const std::optional<std::string>& nextUrl);
  static ApiReply error(int status, const std::string& code, const std::string& message);

  // Common refusals of a request's content (HTTP 400).
  static ApiReply badParameter(const std::string& message);
  static ApiReply notFound(const std::string& what);
  static ApiReply forbidden(const std::string& message);

  ApiReply keepingChanges() const {
    ApiReply reply = *this;
    reply.keepChanges = true;
    return reply;
  }
};

}  // namespace kwlserver
