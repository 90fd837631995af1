#pragma once
// Broadcasts: the broadcaster's life cycle (create with a publishing credential, at most
// "broadcasts_per_user_per_hour" an hour; update, start, ping, stop), reading, joining
// and leaving as a viewer, the live feeds, the viewer list and share reports. A room
// administrator's stop ends what is running of the broadcast too: once the stop is
// committed, its publisher is dropped and its viewers let go (endPublicationsAfterCommit).
// A banned account stops no room but its own.
#include <cstdint>
#include <vector>

#include "server/core/ApiReply.h"

namespace kwlserver {

class ApiRouter;
struct OperationContext;

class BroadcastOperations {
 public:
  static void addTo(ApiRouter& router);
  // `reply`, which once the operation's writes are committed and the database's lock is let
  // go ends the running publications of `broadcastIds` (ServerContext::endPublication), then
  // does what the reply waited for before (its own afterUnlock). On the operation's thread.
  static ApiReply endPublicationsAfterCommit(OperationContext& c, std::vector<std::int64_t> broadcastIds,
                                             ApiReply reply);
};

}  // namespace kwlserver
