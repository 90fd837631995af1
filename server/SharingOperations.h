#pragma once
// The sharing operations: "bindOauth" (a social account bound to the signed-in user, once
// the network's token is confirmed), "shareBroadcast" (a broadcast shared to the user's
// followers) and "shareBroadcastCallback" (a completed share of a broadcast to a network,
// with its target). Each share is one row of broadcast_shares; a report that names its share
// ("request_id") is kept once however often it arrives. Handlers run on the router's
// threads; the stores serialise their own access.
namespace kwlserver {

class ApiRouter;

class SharingOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
