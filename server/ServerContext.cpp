#include "server/ServerContext.h"

#include <nlohmann/json.hpp>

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
      roomAdmins(db) {}

}  // namespace kwlserver
