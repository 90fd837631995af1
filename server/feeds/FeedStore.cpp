/*
 * Builds each feed's SQL from shared pieces: a filter, the block check and a ListOrder that
 * supplies the sort columns, the condition for continuing after a position, and the ordering with
 * its limit. Placeholders are bound by position, so every method must add its values in the order
 * in which their question marks appear in the finished text. The ListOrder that wrote a query also
 * turns its rows into the page, so the two must match.
 */
#include "server/feeds/FeedStore.h"

#include "server/core/Database.h"

namespace kwlserver {

namespace {

// Holds one placeholder, the viewer as the blocked user, and expects the broadcasts table under
// the alias b. A query that appends it must bind the viewer at that point.
constexpr const char* kNotBlocked =
    " AND NOT EXISTS (SELECT 1 FROM blocks k WHERE k.blocker_id = b.user_id AND k.blocked_id = ?)";
// Most watched, then newest; latest started, then newest.
const ListOrder& popularOrder() {
  // A broadcast with 3 viewers and 5 bars scores 3 * 10 + 5 = 35 and comes before one with 2
  // viewers and 14 bars, at 34. The identifier settles equal scores, so the order is total and a
  // page can continue from an exact position.
  static const ListOrder order({{"(b.n_watching_now * 10 + b.n_gift_bars)", true}, {"b.id", true}});
  return order;
}
const ListOrder& recentOrder() {
  static const ListOrder order({{"b.started_ms", true}, {"b.id", true}});
  return order;
}

// Expects the viewer in `params` already, for kNotBlocked; after() and orderAndLimit() then append
// their own values, in the order their text is added. A function of its own so that plans()
// examines the very text that popular() runs.
std::string popularSql(const PageStart& start, std::vector<SqlValue>* params) {
  std::string sql = "SELECT b.id" + popularOrder().columns() + " FROM broadcasts b WHERE b.status = 'live'" + kNotBlocked;
  sql += popularOrder().after(start, params);
  return sql + popularOrder().orderAndLimit(start, params);
}
std::string recentSql(const PageStart& start, std::vector<SqlValue>* params) {
  std::string sql = "SELECT b.id" + recentOrder().columns() + " FROM broadcasts b WHERE b.status = 'live'" + kNotBlocked;
  sql += recentOrder().after(start, params);
  return sql + recentOrder().orderAndLimit(start, params);
}
std::string followingSql(const PageStart& start, std::vector<SqlValue>* params) {
  std::string sql = "SELECT b.id" + recentOrder().columns() +
                    " FROM follows f JOIN broadcasts b ON b.user_id = f.followee_id "
                    "WHERE f.follower_id = ? AND b.status = 'live'" +
                    kNotBlocked;
  sql += recentOrder().after(start, params);
  return sql + recentOrder().orderAndLimit(start, params);
}

std::vector<std::int64_t> firstColumn(const std::vector<SqlRow>& rows) {
  std::vector<std::int64_t> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.integer(0));
  return out;
}

// A LIKE pattern that finds `keyword` anywhere, its own % _ and \ taken literally.
std::string containing(const std::string& keyword) {
  std::string pattern = "%";
  for (char c : keyword) {
    // The backslash is the escape character named in anyKeyword's ESCAPE clause, so it has to be
    // escaped too. The keyword 50% becomes %50\%%, which matches a literal percent sign after 50.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

// "(a LIKE ? ESCAPE '\' OR b LIKE ? …)" over the columns, one bound pattern a keyword and column.
std::string anyKeyword(const std::vector<std::string>& columns, const std::vector<std::string>& keywords,
                       std::vector<SqlValue>* params) {
  // Patterns are bound keyword by keyword, and within each column by column: two keywords over two
  // columns give four conditions and four values.
  std::string sql;
  for (const auto& keyword : keywords) {
    for (const auto& column : columns) {
      sql += sql.empty() ? "(" : " OR ";
      sql += column + " LIKE ? ESCAPE '\\'";
      params->emplace_back(containing(keyword));
    }
  }
  // Without keywords or columns the condition is 0, which matches no row and keeps the surrounding
  // WHERE valid. The brackets keep the ORs together when further AND conditions follow.
  return sql.empty() ? std::string("0") : sql + ")";
}

}  // namespace

IdPage FeedStore::popular(std::int64_t viewer, const PageStart& start) {
  std::vector<SqlValue> params{viewer};
  const std::string sql = popularSql(start, &params);
  return popularOrder().idPage(db_.query(sql, params));
}

IdPage FeedStore::recommended(std::int64_t viewer, const PageStart& start) {
  // The viewer three times, in the order of the text: not the broadcaster, the follower, and the
  // blocked user of kNotBlocked.
  std::vector<SqlValue> params{viewer, viewer, viewer};
  std::string sql = "SELECT b.id" + popularOrder().columns() +
                    " FROM broadcasts b WHERE b.status = 'live' AND b.user_id != ?"
                    " AND NOT EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = ? AND f.followee_id = b.user_id)" +
                    kNotBlocked;
  sql += popularOrder().after(start, &params);
  sql += popularOrder().orderAndLimit(start, &params);
  return popularOrder().idPage(db_.query(sql, params));
}

IdPage FeedStore::recent(std::int64_t viewer, const PageStart& start) {
  std::vector<SqlValue> params{viewer};
  const std::string sql = recentSql(start, &params);
  return recentOrder().idPage(db_.query(sql, params));
}

IdPage FeedStore::following(std::int64_t viewer, const PageStart& start) {
  std::vector<SqlValue> params{viewer, viewer};
  const std::string sql = followingSql(start, &params);
  return recentOrder().idPage(db_.query(sql, params));
}

std::vector<std::int64_t> FeedStore::liveMatching(std::int64_t viewer, const std::vector<std::string>& keywords,
                                                  int limit, int offset) {
  std::vector<SqlValue> params;
  // The patterns are bound before the viewer because the match stands before kNotBlocked in the
  // query; limit and offset come last.
  const std::string match = anyKeyword({"b.title", "u.bio"}, keywords, &params);
  params.emplace_back(viewer);
  params.emplace_back(std::int64_t{limit});
  params.emplace_back(std::int64_t{offset});
  // Spells out the same order as popularOrder(), but pages by offset rather than by position; a
  // change to the score has to be made in both.
  return firstColumn(db_.query(std::string("SELECT b.id FROM broadcasts b JOIN users u ON u.id = b.user_id "
                                           "WHERE b.status = 'live' AND ") +
                                   match + kNotBlocked + " ORDER BY (b.n_watching_now * 10 + b.n_gift_bars) DESC, b.id DESC" +
                                   " LIMIT ? OFFSET ?",
                               params));
}

IdPage FeedStore::offlineUsersMatching(const std::vector<std::string>& keywords, const PageStart& start) {
  // Most likes first, equal counts by ascending identifier, unlike the broadcast orders, which put
  // the higher identifier first.
  static const ListOrder order({{"u.n_like_received", true}, {"u.id", false}});
  std::vector<SqlValue> params;
  // anyKeyword binds its patterns while this text is built, ahead of the values that after() and
  // orderAndLimit() add below.
  std::string sql = "SELECT u.id" + order.columns() + " FROM users u WHERE " + anyKeyword({"u.bio"}, keywords, &params) +
                    " AND NOT EXISTS (SELECT 1 FROM broadcasts b WHERE b.user_id = u.id AND b.status = 'live')";
  sql += order.after(start, &params);
  sql += order.orderAndLimit(start, &params);
  return order.idPage(db_.query(sql, params));
}

// Runs one query per identifier, so the cost grows with the list passed in.
std::map<std::int64_t, std::pair<double, double>> FeedStore::locations(const std::vector<std::int64_t>& ids) {
  std::map<std::int64_t, std::pair<double, double>> out;
  for (auto id : ids) {
    auto row = db_.queryOne("SELECT latitude, longitude FROM broadcasts WHERE id = ?", {id});
    // A place needs both coordinates; a broadcast that is gone or lacks either one is left out of
    // the map.
    if (row && !row->isNull(0) && !row->isNull(1)) out[id] = {row->real(0), row->real(1)};
  }
  return out;
}

std::vector<std::string> FeedStore::plans() {
  std::vector<std::string> lines;
  PageStart later;
  // An arbitrary position, there only to make after() add the condition of a later page, whose
  // plan can differ from the first page's.
  later.after = ListPosition{100, 100};
  for (const PageStart& start : {PageStart{}, later}) {
    for (auto build : {popularSql, recentSql}) {
      std::vector<SqlValue> params{std::int64_t{1}};
      const std::string sql = build(start, &params);
      // Column 3 of SQLite's EXPLAIN QUERY PLAN output is the readable detail of a step. The lines
      // of all four queries, two starts by two builders, go into one flat list.
      for (const auto& row : db_.query("EXPLAIN QUERY PLAN " + sql, params)) lines.push_back(row.text(3));
    }
  }
  return lines;
}

}  // namespace kwlserver
