/*
 * Runs the SQL that picks and orders broadcast and user ids for the feeds and the keyword search.
 * The broadcast lists are put together from shared pieces: a WHERE part, the block test, an
 * ordering and a page. Each placeholder is a bare ?, so a method must give its values in the order
 * the pieces are joined: those of its own WHERE part, the viewer for the block test, then limit
 * and offset.
 */
#include "server/FeedStore.h"

#include "server/Database.h"

namespace kwlserver {

namespace {

// Leaves out a broadcast whose owner has blocked the viewer; the opposite direction is not tested.
// It needs the alias b for broadcasts in the query around it and takes one bound value, the
// viewer's id.
constexpr const char* kNotBlocked =
    " AND NOT EXISTS (SELECT 1 FROM blocks k WHERE k.blocker_id = b.user_id AND k.blocked_id = ?)";
// One watcher weighs as much as ten gift bars: 3 watching with 5 bars (35) comes before 2 with 14
// (34). The id settles ties, so pages cut by LIMIT and OFFSET do not depend on an arbitrary order
// among equals.
constexpr const char* kPopularOrder = " ORDER BY (b.n_watching_now * 10 + b.n_gift_bars) DESC, b.id DESC";
constexpr const char* kRecentOrder = " ORDER BY b.started_ms DESC, b.id DESC";

std::string popularSql() {
  return std::string("SELECT b.id FROM broadcasts b WHERE b.status = 'live'") + kNotBlocked + kPopularOrder +
         " LIMIT ? OFFSET ?";
}
std::string recentSql() {
  return std::string("SELECT b.id FROM broadcasts b WHERE b.status = 'live'") + kNotBlocked + kRecentOrder +
         " LIMIT ? OFFSET ?";
}
std::string followingSql() {
  return std::string("SELECT b.id FROM follows f JOIN broadcasts b ON b.user_id = f.followee_id "
                     "WHERE f.follower_id = ? AND b.status = 'live'") +
         kNotBlocked + kRecentOrder + " LIMIT ? OFFSET ?";
}

std::vector<std::int64_t> firstColumn(const std::vector<SqlRow>& rows) {
  std::vector<std::int64_t> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.integer(0));
  return out;
}

// A LIKE pattern that finds `keyword` anywhere, its own % _ and \ taken literally.
std::string containing(const std::string& keyword) {
  // "50%" becomes "%50\%%". An empty keyword becomes "%%", which matches any text that is not
  // NULL.
  std::string pattern = "%";
  for (char c : keyword) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

// "(a LIKE ? ESCAPE '\' OR b LIKE ? …)" over the columns, one bound pattern a keyword and column.
std::string anyKeyword(const std::vector<std::string>& columns, const std::vector<std::string>& keywords,
                       std::vector<SqlValue>* params) {
  // Patterns are pushed in the order their placeholders are written: keywords x and y over two
  // columns bind x, x, y, y. Column names go into the SQL as they are, so they must be fixed names
  // from the code; keywords only travel as bound values.
  std::string sql;
  for (const auto& keyword : keywords) {
    for (const auto& column : columns) {
      sql += sql.empty() ? "(" : " OR ";
      sql += column + " LIKE ? ESCAPE '\\'";
      params->emplace_back(containing(keyword));
    }
  }
  // Without keywords the condition is the constant 0, which is false, so the search finds nothing
  // rather than everything.
  return sql.empty() ? std::string("0") : sql + ")";
}

}  // namespace

std::vector<std::int64_t> FeedStore::popular(std::int64_t viewer, int limit, int offset) {
  return firstColumn(db_.query(popularSql(), {viewer, std::int64_t{limit}, std::int64_t{offset}}));
}

// The viewer is bound three times: to leave out their own broadcast, those of users they already
// follow, and those of users who blocked them.
std::vector<std::int64_t> FeedStore::recommended(std::int64_t viewer, int limit, int offset) {
  return firstColumn(db_.query(
      std::string("SELECT b.id FROM broadcasts b WHERE b.status = 'live' AND b.user_id != ?"
                  " AND NOT EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = ? AND f.followee_id = b.user_id)") +
          kNotBlocked + kPopularOrder + " LIMIT ? OFFSET ?",
      {viewer, viewer, viewer, std::int64_t{limit}, std::int64_t{offset}}));
}

std::vector<std::int64_t> FeedStore::recent(std::int64_t viewer, int limit, int offset) {
  return firstColumn(db_.query(recentSql(), {viewer, std::int64_t{limit}, std::int64_t{offset}}));
}

std::vector<std::int64_t> FeedStore::following(std::int64_t viewer, int limit, int offset) {
  return firstColumn(db_.query(followingSql(), {viewer, viewer, std::int64_t{limit}, std::int64_t{offset}}));
}

std::vector<std::int64_t> FeedStore::liveMatching(std::int64_t viewer, const std::vector<std::string>& keywords,
                                                  int limit, int offset) {
  std::vector<SqlValue> params;
  const std::string match = anyKeyword({"b.title", "u.bio"}, keywords, &params);
  // The patterns are already in params, because their placeholders come first in the WHERE part.
  params.emplace_back(viewer);
  params.emplace_back(std::int64_t{limit});
  params.emplace_back(std::int64_t{offset});
  return firstColumn(db_.query(std::string("SELECT b.id FROM broadcasts b JOIN users u ON u.id = b.user_id "
                                           "WHERE b.status = 'live' AND ") +
                                   match + kNotBlocked + kPopularOrder + " LIMIT ? OFFSET ?",
                               params));
}

std::vector<std::int64_t> FeedStore::offlineUsersMatching(const std::vector<std::string>& keywords, int limit,
                                                          int offset) {
  std::vector<SqlValue> params;
  const std::string match = anyKeyword({"u.bio"}, keywords, &params);
  params.emplace_back(std::int64_t{limit});
  params.emplace_back(std::int64_t{offset});
  return firstColumn(db_.query("SELECT u.id FROM users u WHERE " + match +
                                   " AND NOT EXISTS (SELECT 1 FROM broadcasts b WHERE b.user_id = u.id AND b.status = "
                                   "'live') ORDER BY u.n_like_received DESC, u.id LIMIT ? OFFSET ?",
                               params));
}

std::map<std::int64_t, std::pair<double, double>> FeedStore::locations(const std::vector<std::int64_t>& ids) {
  std::map<std::int64_t, std::pair<double, double>> out;
  for (auto id : ids) {
    auto row = db_.queryOne("SELECT latitude, longitude FROM broadcasts WHERE id = ?", {id});
    // An id with no row, or with either coordinate NULL, gets no entry, so the map may hold fewer
    // entries than `ids`.
    if (row && !row->isNull(0) && !row->isNull(1)) out[id] = {row->real(0), row->real(1)};
  }
  return out;
}

std::vector<std::string> FeedStore::plans() {
  std::vector<std::string> lines;
  for (const auto& sql : {popularSql(), recentSql()}) {
    // One value list serves both statements because each takes viewer, limit and offset. EXPLAIN
    // QUERY PLAN describes the steps without running the query, and column 3 holds the text of a
    // step.
    for (const auto& row : db_.query("EXPLAIN QUERY PLAN " + sql, {std::int64_t{1}, std::int64_t{20}, std::int64_t{0}})) {
      lines.push_back(row.text(3));
    }
  }
  return lines;
}

}  // namespace kwlserver
