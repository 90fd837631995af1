#pragma once
// The queries behind the live feeds, each a page of broadcast identifiers in its feed's
// order over live broadcasts only, leaving out the broadcasts of users who block the
// viewer. Every order is served by an index (see Schema step 7), so a page costs the same
// with ten thousand live broadcasts as with ten. Callers hold the database's lock.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/core/ListPage.h"

namespace kwlserver {

class Database;

class FeedStore {
 public:
  explicit FeedStore(Database& db) : db_(db) {}

  // Pages of the feeds, each in its own order ending with the broadcast's identifier.
  // Most watched first: ten points a current viewer plus the bars received, then newest.
  IdPage popular(std::int64_t viewer, const PageStart& start);
  // As popular, without the viewer's own broadcast and those of users the viewer follows.
  IdPage recommended(std::int64_t viewer, const PageStart& start);
  // Latest started first.
  IdPage recent(std::int64_t viewer, const PageStart& start);
  // The broadcasts of users the viewer follows, latest started first.
  IdPage following(std::int64_t viewer, const PageStart& start);
  // Broadcasts whose title or broadcaster's bio holds one of the keywords, most watched first.
  std::vector<std::int64_t> liveMatching(std::int64_t viewer, const std::vector<std::string>& keywords, int limit,
                                         int offset);
  // A page of the users whose bio holds one of the keywords and who are not live, most liked first.
  IdPage offlineUsersMatching(const std::vector<std::string>& keywords, const PageStart& start);
  // The place each broadcast was given (latitude, longitude), for those that have one.
  std::map<std::int64_t, std::pair<double, double>> locations(const std::vector<std::int64_t>& ids);

  // The query plan's lines of the popular and recent queries, first and later pages (tests
  // check that a page never sorts all live broadcasts).
  std::vector<std::string> plans();

 private:
  Database& db_;
};

}  // namespace kwlserver
