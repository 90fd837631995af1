/*
 * Puts the server's shared parts together, handing the same `db` to each store, and ends by
 * setting both derived keys from a random one.
 */
#include "server/core/ServerContext.h"

#include <nlohmann/json.hpp>

#include "server/core/ServerKey.h"

namespace kwlserver {

ServerContext::ServerContext(const ServerConfig& config, Database& db, ServerLog& log, ServerClock clock,
                             StreamUrls urls, std::shared_ptr<const nlohmann::json> kvs)
    : config(config),
      db(db),
      log(log),
      nowMs(std::move(clock)),
      urls(std::move(urls)),
      kvs(std::move(kvs)),
      users(db),
      sessions(db),
      codes(db),
      follows(db),
      broadcasts(db),
      activities(db),
      gifts(db),
      wallet(db),
      votes(db),
      verifications(db),
      roomAdmins(db) {
  useKey(ServerKey::random());
}

// Both keys come from one ServerKey and differ by their labels, which must stay distinct. A later
// call replaces the pair set by the constructor.
void ServerContext::useKey(const ServerKey& key) {
  listCursorKey = key.derive("list cursor");
  certificateKey = key.derive("certificate picture address");
}

}  // namespace kwlserver
