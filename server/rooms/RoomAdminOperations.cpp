/*
 * Answers two room requests, an administrator's warning to a broadcaster and a user's mute of
 * another user. Each handler checks its parameters and the caller's rights before it writes, so a
 * refused request stores nothing. The warning becomes a comment in the broadcast's activities,
 * which the poll in RoomOperations hands out; the mute becomes a record that commenting there
 * looks up.
 */
#include "server/rooms/RoomAdminOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "server/core/ApiRouter.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr const char* kLog = "room admin";

ApiReply warn(OperationContext& c) {
  auto id = Params::integer(c.params, "broadcast_id");
  if (!id) return ApiReply::badParameter("\"broadcast_id\" is required");
  // Checked before the lookup, so someone who is no administrator gets the same refusal whether or
  // not the broadcast exists.
  if (!c.server.roomAdmins.isAdmin(c.user())) return ApiReply::forbidden("only room administrators may warn a broadcaster");
  auto b = c.server.broadcasts.find(*id);
  if (!b) return ApiReply::notFound("broadcast " + std::to_string(*id));
  if (b->status == BroadcastStatus::stopped) return ApiReply::error(400, "broadcast_ended", "直播已结束");
  const json extra = {{"warn_broadcast_duration", RoomAdminOperations::kWarningSeconds}};
  c.server.activities.addComment(b->id, c.user(), "warn_broadcast", "主播违规被警告啦", extra.dump(), c.nowMs);
  c.server.log.info(kLog, "administrator " + std::to_string(c.user()) + " warned broadcast " + std::to_string(b->id));
  return ApiReply::ok(json::object());
}

ApiReply mute(OperationContext& c) {
  auto userId = Params::integer(c.params, "user_id");
  if (!userId) return ApiReply::badParameter("\"user_id\" is required");
  if (!c.server.users.find(*userId)) return ApiReply::notFound("user " + std::to_string(*userId));
  if (*userId == c.user()) return ApiReply::forbidden("不能禁言自己");
  // The broadcast only proves that the caller owns it; the mute itself is kept by caller and user,
  // so it holds in all the caller's rooms. A null counts as left out.
  if (c.params.contains("broadcast_id") && !c.params["broadcast_id"].is_null()) {
    auto id = Params::integer(c.params, "broadcast_id");
    if (!id) return ApiReply::badParameter("\"broadcast_id\" is a broadcast identifier");
    auto b = c.server.broadcasts.find(*id);
    if (!b) return ApiReply::notFound("broadcast " + std::to_string(*id));
    if (b->userId != c.user()) return ApiReply::forbidden("只有主播可以禁言");
  }
  // Counted from the request's time: 24 * 3600 * 1000 is 86,400,000 ms.
  const std::int64_t until = c.nowMs + RoomAdminOperations::kMuteMs;
  c.server.roomAdmins.mute(c.user(), *userId, until, c.nowMs);
  c.server.log.info(kLog, "user " + std::to_string(c.user()) + " muted user " + std::to_string(*userId) + " for 24 hours");
  return ApiReply::ok({{"user_id", *userId}, {"muted_until", ReplyViews::serverDate(until)}});
}

}  // namespace

void RoomAdminOperations::addTo(ApiRouter& router) {
  router.add("warnBroadcast", Access::signedIn, warn);
  router.add("muteUser", Access::signedIn, mute);
}

}  // namespace kwlserver
