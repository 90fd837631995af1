#pragma once
// The dictionaries of replies, with the keys the client's models read: users, the signed-in
// user, broadcasts, room comments and likes, gifts and votes, and the pages of lists. Called
// by the operations while the database's lock is held.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/core/ApiReply.h"
#include "server/core/ListPage.h"

namespace kwlserver {

struct ServerContext;
struct OperationContext;
struct BroadcastRecord;
struct ActivityRecord;
struct SponsorProduct;
struct VoteRecord;
struct VoteOptionRecord;

class ReplyViews {
 public:
  // A user as `viewer` sees it (follow flags); null when there is no such user.
  static nlohmann::json user(ServerContext& s, std::int64_t id, std::optional<std::int64_t> viewer);
  // The signed-in user with what only they see: balance, phone number, settings.
  static nlohmann::json me(ServerContext& s, std::int64_t id);
  static nlohmann::json users(ServerContext& s, const std::vector<std::int64_t>& ids, std::optional<std::int64_t> viewer);
  // The sender of a room comment.
  static nlohmann::json commentUser(ServerContext& s, std::int64_t id);

  static nlohmann::json broadcast(ServerContext& s, const BroadcastRecord& b, std::optional<std::int64_t> viewer);
  // Null when there is no such broadcast.
  static nlohmann::json broadcast(ServerContext& s, std::int64_t id, std::optional<std::int64_t> viewer);
  static nlohmann::json broadcasts(ServerContext& s, const std::vector<std::int64_t>& ids,
                                   std::optional<std::int64_t> viewer);

  static nlohmann::json comment(ServerContext& s, const ActivityRecord& a, std::int64_t timeOffsetMs);
  static nlohmann::json like(const ActivityRecord& a, std::int64_t timeOffsetMs);
  static nlohmann::json product(const SponsorProduct& p);
  static nlohmann::json vote(const VoteRecord& v, std::int64_t nowMs);
  static nlohmann::json voteOption(const VoteOptionRecord& o);

  // A page of users under `key`, its next path after its last user.
  static ApiReply userPage(OperationContext& c, const IdPage& page, const char* key);

  // "yyyy-MM-dd'T'HH:mm:ss.SSS" in UTC with "Z" (server dates) or "+0000" (vote end).
  static std::string serverDate(std::int64_t ms);
  static std::string voteDate(std::int64_t ms);
};

}  // namespace kwlserver
