/*
 * Stores the notice of a viewer's arrival as an activity, unless that viewer's latest notice in
 * the same room is too recent.
 */
#include "server/rooms/RoomEvents.h"

#include <nlohmann/json.hpp>

#include "server/core/ActivityStore.h"
#include "server/core/BroadcastStore.h"
#include "server/core/Database.h"
#include "server/core/ServerContext.h"

namespace kwlserver {

void RoomEvents::userEntered(ServerContext& server, const BroadcastRecord& broadcast, std::int64_t userId,
                             std::int64_t nowMs) {
  if (userId == broadcast.userId) return;
  auto last = server.db.queryOne(
      "SELECT created_ms FROM activities WHERE broadcast_id = ? AND user_id = ? AND type = 'fixed_position_notify' "
      "ORDER BY id DESC LIMIT 1",
      {broadcast.id, userId});
  // Measured from the last stored notice, so skipped entries do not extend the wait: after one at
  // 0 ms, 59,999 is silent and 60,000 is announced.
  if (last && nowMs - last->integer(0) < kEnterNoticeGapMs) return;
  const nlohmann::json extra = {{"rolling", 1}, {"duration", 2}};
  server.activities.addComment(broadcast.id, userId, "fixed_position_notify", "进入直播间", extra.dump(), nowMs);
}

}  // namespace kwlserver
