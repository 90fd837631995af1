#pragma once
// The server's own rules for a user's profile fields, each a refusal with a message the
// client shows as it is, or nullopt for an accepted value:
// - the station number (slug): 4 to 25 lower-case letters and digits, not used by anyone
//   else, and fixed once set (saving the same value again is accepted);
// - the nickname: a new name is taken at most once in 182 days (half a year) after the
//   last change; saving the same name again is accepted;
// - the personal link: empty (clears it), or an http or https address with a host, no
//   white space or control characters, at most 1024 bytes.
// Any thread (reads the database through its store).
#include <cstdint>
#include <optional>
#include <string>

#include "server/core/ApiReply.h"

namespace kwlserver {

struct ServerContext;

class ProfileChecks {
 public:
  static constexpr const char* kExternalLinkTips = "请填写以http://或https://开头的完整链接，例如 https://example.com";
  static std::optional<ApiReply> slugRefusal(ServerContext& server, std::int64_t userId, const std::string& slug);
  static constexpr std::int64_t kNameChangeIntervalMs = 182LL * 24 * 3600 * 1000;
  static std::optional<ApiReply> nameRefusal(ServerContext& server, std::int64_t userId, const std::string& name,
                                             std::int64_t nowMs);
  static std::optional<ApiReply> linkRefusal(const std::string& link);
};

}  // namespace kwlserver
