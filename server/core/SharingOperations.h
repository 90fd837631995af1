#pragma once
// The sharing operations: "bindOauth" (a social account bound to the signed-in user, once
// the network's token is confirmed), "shareBroadcast" (a broadcast shared to the user's
// followers) and "shareBroadcastCallback" (a completed share of a broadcast to a network,
// with its target). Each share is one row of broadcast_shares; a report that names its share
// ("request_id") is kept once however often it arrives. Handlers run on the router's
// threads; the stores serialise their own access.
//
// The share texts ("sharing_kvs") sent with a broadcast and with a user: one title, text,
// picture and page address for every network, the page being this server's own share page,
// "/share/broadcasts/<id>" or "/share/users/<id>" (HTML; what users wrote is escaped). The
// texts are built while the database's lock is held; the pages take it themselves.
#include <nlohmann/json_fwd.hpp>

#include <string>

namespace httplib {
class Server;
}

namespace kwlserver {

class ApiRouter;
struct BroadcastRecord;
struct ServerContext;
struct UserRecord;

class SharingOperations {
 public:
  static void addTo(ApiRouter& router);
  static nlohmann::json broadcastShareTexts(ServerContext& s, const BroadcastRecord& broadcast,
                                            const std::string& hostName, const std::string& hostAvatarUrl);
  static nlohmann::json userShareTexts(ServerContext& s, const UserRecord& user);
  static void mountPages(httplib::Server& http, ServerContext& s);
};

}  // namespace kwlserver
