#include "server/SocialOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/ApiRouter.h"
#include "server/ChatOperations.h"
#include "server/Database.h"
#include "server/OperationContext.h"
#include "server/Params.h"
#include "server/RateCounters.h"
#include "server/ReplyViews.h"
#include "server/ServerContext.h"
#include "server/ServerLog.h"
#include "server/SocialStore.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxContacts = 5000;
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// What a banned account may not do: broadcast, comment, like, give, message, post or change
// what others see of it, or take money out.
constexpr const char* kActing[] = {
    "createBroadcast",  "updateBroadcast",      "startBroadcast",       "resumeBroadcast",  "pingBroadcast",
    "startVoteInBroadcast", "commentOnBroadcast", "likeBroadcast",      "sponsorBroadcast", "bulkSponsorBroadcast",
    "sponsorConversation",  "sendMessage",        "createConversation", "addUsersToConversation",
    "updateConversation",   "uploadPhoto",        "commentOnPhoto",     "likePhoto",        "uploadAvatar",
    "updateMe",             "followUser",         "followUsers",        "exchangeLikes",    "cashoutRevenue",
    "createStationNoteToBar", "shareBroadcast"};

// The "user_id" of the request when it names a user; a refusal otherwise.
std::optional<std::int64_t> knownUser(OperationContext& c, ApiReply* refusal) {
  auto id = Params::integer(c.params, "user_id");
  if (!id) {
    *refusal = ApiReply::badParameter("\"user_id\" is required");
    return std::nullopt;
  }
  if (!c.server.users.find(*id)) {
    *refusal = ApiReply::notFound("user " + std::to_string(*id));
    return std::nullopt;
  }
  return id;
}

bool allDigits(const std::string& text, std::size_t least, std::size_t most) {
  return text.size() >= least && text.size() <= most &&
         std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// A JSON value as text: numbers sent as numbers are accepted too.
std::string digitsOf(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  return {};
}

ApiReply blacklistUser(OperationContext& c) {
  ApiReply refusal;
  auto id = knownUser(c, &refusal);
  if (!id) return refusal;
  if (!c.server.roomAdmins.isAdmin(c.user())) return ApiReply::forbidden("只有管理员可以封号");
  if (*id == c.user()) return ApiReply::forbidden("不能封自己的账号");
  const auto broadcastId = Params::integer(c.params, "broadcast_id");
  SocialStore(c.server.db).banAccount(*id, c.user(), broadcastId, c.nowMs);
  for (auto stopped : c.server.broadcasts.stopAllOf(*id, c.nowMs)) {
    c.server.log.info("social", "broadcast " + std::to_string(stopped) + " stopped: its broadcaster is banned");
  }
  c.server.log.info("social", "user " + std::to_string(c.user()) + " banned user " + std::to_string(*id));
  // Out of the chat too: the password it was handed before no longer signs in.
  return ChatOperations::shutOutAfterCommit(c, *id, ApiReply::ok(json::object()));
}

ApiReply uploadContacts(OperationContext& c) {
  if (!c.params.contains("contacts") || !c.params["contacts"].is_array()) {
    return ApiReply::badParameter("\"contacts\" must be a list");
  }
  const auto& contacts = c.params["contacts"];
  if (contacts.size() > kMaxContacts) {
    return ApiReply::badParameter("at most " + std::to_string(kMaxContacts) + " contacts at once");
  }
  std::set<std::pair<std::string, std::string>> unique;
  for (const auto& entry : contacts) {
    if (!entry.is_object()) continue;
    const std::string code = digitsOf(entry.value("calling_code", json()));
    const std::string line = digitsOf(entry.value("line_number", json()));
    if (allDigits(code, 1, 4) && allDigits(line, 4, 15)) unique.emplace(code, line);
  }
  SocialStore social(c.server.db);
  // Numbers already in the user's list are free: a phone uploads its address book again.
  std::int64_t fresh = 0;
  for (const auto& [code, line] : unique) {
    if (!c.server.db.queryOne("SELECT 1 FROM contact_numbers WHERE user_id = ? AND calling_code = ? AND line_number = ?",
                              {c.user(), code, line})) {
      ++fresh;
    }
  }
  const RateLimit daily{c.server.config.contactNumbersPerDay, kDayMs};
  RateCounters counters(c.server.db);
  if (fresh > 0 && counters.take("contact_numbers", std::to_string(c.user()), daily, fresh, c.nowMs) < fresh) {
    return ApiReply::error(429, "too_many_contacts", "今天上传的新号码过多，请明天再试");
  }
  social.replaceContacts(c.user(), {unique.begin(), unique.end()}, c.nowMs);
  return ApiReply::ok({{"n_contacts", social.contactCount(c.user())}});
}

}  // namespace

void SocialOperations::markActing(ApiRouter& router) {
  for (const char* operation : kActing) router.markActing(operation);
}

void SocialOperations::addTo(ApiRouter& router) {
  router.add("blacklistUser", Access::signedIn, blacklistUser);
  router.add("uploadContacts", Access::signedIn, uploadContacts);
}

}  // namespace kwlserver
