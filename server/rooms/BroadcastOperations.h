#pragma once
// Broadcasts: the broadcaster's life cycle (create with a publishing credential, at most
// "broadcasts_per_user_per_hour" an hour; update, start, ping, stop), reading, joining
// and leaving as a viewer, the live feeds, the viewer list and share reports. Every stop
// ends what is running of the broadcasts it stops: once the stop is committed, their
// publishers are dropped and their viewers let go (endPublicationsAfterCommit). That is the
// broadcaster's own stop, the stop of older broadcasts when a new one is created, and a
// room administrator's stop; with "blacklist_user" the administrator's stop ends every
// publication of the broadcaster. A banned account stops no room but its own.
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
  // The broadcasts of `userId` being published now, as the relay holds them, whatever the
  // database says of them; appended to `ids` when not there yet.
  static void addPublicationsOf(OperationContext& c, std::int64_t userId, std::vector<std::int64_t>& ids);
};

}  // namespace kwlserver
