#include "server/RoomAdminOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "server/ApiRouter.h"
#include "server/OperationContext.h"
#include "server/Params.h"
#include "server/ServerContext.h"
#include "server/ServerLog.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr const char* kLog = "room admin";

ApiReply warn(OperationContext& c) {
  auto id = Params::integer(c.params, "broadcast_id");
  if (!id) return ApiReply::badParameter("\"broadcast_id\" is required");
  if (!c.server.roomAdmins.isAdmin(c.user())) return ApiReply::forbidden("only room administrators may warn a broadcaster");
  auto b = c.server.broadcasts.find(*id);
  if (!b) return ApiReply::notFound("broadcast " + std::to_string(*id));
  if (b->status == BroadcastStatus::stopped) return ApiReply::error(400, "broadcast_ended", "直播已结束");
  const json extra = {{"warn_broadcast_duration", RoomAdminOperations::kWarningSeconds}};
  c.server.activities.addComment(b->id, c.user(), "warn_broadcast", "主播违规被警告啦", extra.dump(), c.nowMs);
  c.server.log.info(kLog, "administrator " + std::to_string(c.user()) + " warned broadcast " + std::to_string(b->id));
  return ApiReply::ok(json::object());
}

}  // namespace

void RoomAdminOperations::addTo(ApiRouter& router) { router.add("warnBroadcast", Access::signedIn, warn); }

}  // namespace kwlserver
