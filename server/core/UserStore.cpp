/*
 * Reads and writes the users table and the social_accounts rows that point to it, one SQL
 * statement at a time through the shared database handle. Lookups by phone or social account give
 * an id, which find turns into a full record. Writes that touch the name or slug also refresh the
 * user's row in the search index, which search reads from. The list methods return ids in a fixed
 * order, paged by offset or, for the likes ranking over a time span, by a position as well.
 */
#include "server/core/UserStore.h"

#include <algorithm>
#include <iterator>

#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/UserSearchIndex.h"

namespace kwlserver {

namespace {

// The order matters: recordOf reads these columns by position, so a column added or moved here
// must change there too.
constexpr const char* kColumns =
    "id, username, bio, slug, avatar_url, external_link, calling_code, line_number, preferred_language, "
    "no_disturb_at_night, n_bars, station_notes, n_like_received, created_ms";

UserRecord recordOf(const SqlRow& row) {
  UserRecord u;
  u.id = row.integer(0);
  u.username = row.text(1);
  u.bio = row.text(2);
  u.slug = row.optionalText(3);
  u.avatarUrl = row.optionalText(4);
  u.externalLink = row.optionalText(5);
  u.callingCode = row.optionalText(6);
  u.lineNumber = row.optionalText(7);
  u.preferredLanguage = row.optionalText(8);
  u.noDisturbAtNight = row.integer(9) != 0;
  u.bars = row.integer(10);
  u.stationNotes = row.integer(11);
  u.likeReceived = row.integer(12);
  u.createdMs = row.integer(13);
  return u;
}

// Takes the first column of each row and keeps the query's order, so a caller's SELECT must put
// the id first.
std::vector<std::int64_t> ids(const std::vector<SqlRow>& rows) {
  std::vector<std::int64_t> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.integer(0));
  return out;
}


}  // namespace

std::optional<UserRecord> UserStore::find(std::int64_t id) {
  auto row = db_.queryOne(std::string("SELECT ") + kColumns + " FROM users WHERE id = ?", {id});
  if (!row) return std::nullopt;
  return recordOf(*row);
}

std::optional<std::int64_t> UserStore::findByPhone(const std::string& callingCode, const std::string& lineNumber) {
  auto row = db_.queryOne("SELECT id FROM users WHERE calling_code = ? AND line_number = ?", {callingCode, lineNumber});
  if (!row) return std::nullopt;
  return row->integer(0);
}

std::optional<std::int64_t> UserStore::findBySocial(const std::string& site, const std::string& uid) {
  auto row = db_.queryOne("SELECT user_id FROM social_accounts WHERE site = ? AND site_user_uid = ?", {site, uid});
  if (!row) return std::nullopt;
  return row->integer(0);
}

std::int64_t UserStore::create(const std::string& username, std::int64_t initialBars, std::int64_t nowMs) {
  // The starting bars are a gift of the service, free bars: they never become cashable notes.
  db_.run("INSERT INTO users (username, n_bars, n_free_bars, created_ms) VALUES (?, ?, ?, ?)",
          {username, initialBars, initialBars, nowMs});
  // Read before the search index is written, because that insert would change the last inserted
  // id.
  const std::int64_t id = db_.lastInsertId();
  UserSearchIndex(db_).reindex(id, username, std::nullopt);
  // A start of zero bars leaves no ledger row, since there is no change of balance to record.
  if (initialBars > 0) {
    db_.run("INSERT INTO balance_entries (user_id, delta, free_delta, reason, created_ms) VALUES (?, ?, ?, 'welcome', ?)",
            {id, initialBars, initialBars, nowMs});
  }
  return id;
}

void UserStore::linkSocial(const std::string& site, const std::string& uid, std::int64_t userId) {
  db_.run("INSERT OR REPLACE INTO social_accounts (site, site_user_uid, user_id) VALUES (?, ?, ?)", {site, uid, userId});
}

// Several accounts of one site give that site once, in alphabetical order.
std::vector<std::string> UserStore::socialSites(std::int64_t userId) {
  std::vector<std::string> sites;
  for (const auto& row : db_.query("SELECT DISTINCT site FROM social_accounts WHERE user_id = ? ORDER BY site", {userId})) {
    sites.push_back(row.text(0));
  }
  return sites;
}

// The stamping update must run first, as it compares the stored name with the new one. An account
// made as "A" and set to "B" at 1000 gets no stamp; set to "C" at 2000 it is stamped 2000; "C"
// again at 3000 matches no row and leaves 2000.
void UserStore::setUsername(std::int64_t id, const std::string& value, std::int64_t nowMs) {
  // Only a change of a name the user chose counts: the first choice, over the name the account
  // was made with, starts no wait.
  db_.run("UPDATE users SET username_changed_ms = CASE WHEN username_chosen THEN ? ELSE username_changed_ms END, "
          "username_chosen = 1 WHERE id = ? AND username != ?",
          {nowMs, id, value});
  db_.run("UPDATE users SET username = ? WHERE id = ?", {value, id});
  reindexSearch(id);
}

// An unknown user and one without a stamp both give nullopt.
std::optional<std::int64_t> UserStore::usernameChangedMs(std::int64_t id) {
  auto row = db_.queryOne("SELECT username_changed_ms FROM users WHERE id = ? AND username_changed_ms IS NOT NULL", {id});
  if (!row) return std::nullopt;
  return row->integer(0);
}
void UserStore::setBio(std::int64_t id, const std::string& value) {
  db_.run("UPDATE users SET bio = ? WHERE id = ?", {value, id});
}
void UserStore::setSlug(std::int64_t id, const std::string& value) {
  db_.run("UPDATE users SET slug = ? WHERE id = ?", {value, id});
  reindexSearch(id);
}
// Reads both texts back from users because reindex overwrites both: a caller passing just the
// changed one would blank the other. An unknown id does nothing.
void UserStore::reindexSearch(std::int64_t id) {
  if (auto row = db_.queryOne("SELECT username, slug FROM users WHERE id = ?", {id})) {
    UserSearchIndex(db_).reindex(id, row->text(0), row->optionalText(1));
  }
}
void UserStore::setAvatarUrl(std::int64_t id, const std::string& value) {
  db_.run("UPDATE users SET avatar_url = ? WHERE id = ?", {value, id});
}
void UserStore::setExternalLink(std::int64_t id, const std::string& value) {
  db_.run("UPDATE users SET external_link = ? WHERE id = ?", {value, id});
}
void UserStore::setPreferredLanguage(std::int64_t id, const std::string& value) {
  db_.run("UPDATE users SET preferred_language = ? WHERE id = ?", {value, id});
}
void UserStore::setNoDisturbAtNight(std::int64_t id, bool value) {
  db_.run("UPDATE users SET no_disturb_at_night = ? WHERE id = ?", {std::int64_t{value ? 1 : 0}, id});
}
void UserStore::setPhone(std::int64_t id, const std::string& callingCode, const std::string& lineNumber) {
  db_.run("UPDATE users SET calling_code = ?, line_number = ? WHERE id = ?", {callingCode, lineNumber, id});
}
void UserStore::setLocation(std::int64_t id, double latitude, double longitude, std::int64_t nowMs) {
  db_.run("UPDATE users SET latitude = ?, longitude = ?, last_heartbeat_ms = ? WHERE id = ?",
          {latitude, longitude, nowMs, id});
}
// The sum is made inside the statement, so no earlier read of the count can go stale.
void UserStore::addLikesReceived(std::int64_t id, std::int64_t count) {
  db_.run("UPDATE users SET n_like_received = n_like_received + ? WHERE id = ?", {count, id});
}

IdPage UserStore::search(const std::string& text, const PageStart& start) {
  return UserSearchIndex(db_).search(text, start);
}

// Paged by offset, so a user who joins between two requests shifts the list and the last id of one
// page can return on the next.
std::vector<std::int64_t> UserStore::newest(std::int64_t except, int limit, int offset) {
  return ids(db_.query("SELECT id FROM users WHERE id != ? ORDER BY id DESC LIMIT ? OFFSET ?",
                       {except, std::int64_t{limit}, std::int64_t{offset}}));
}

// Equal counts go by the lower id first, which keeps the order the same from page to page.
std::vector<std::int64_t> UserStore::mostLiked(int limit, int offset) {
  return ids(db_.query("SELECT id FROM users ORDER BY n_like_received DESC, id LIMIT ? OFFSET ?",
                       {std::int64_t{limit}, std::int64_t{offset}}));
}

IdPage UserStore::mostLikedSince(std::int64_t sinceMs, std::int64_t untilMs, const PageStart& start) {
  constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
  static const ListOrder order({{"n_like_received", true}, {"id", false}});
  // Each day's first rows up to the end of this page (from an offset: the rows before it too),
  // in the list's order; the page is the merge of them.
  const std::int64_t skip = start.after ? 0 : std::max(0, start.offset);
  std::vector<SqlRow> rows;
  // Days are whole multiples of 86,400,000 ms: from 90,000,000 to 180,000,000 covers days 1 and 2,
  // so two queries run. An end before the start still gives one day, whose query finds nobody.
  const std::int64_t firstDay = sinceMs / kDayMs, lastDay = std::max(sinceMs, untilMs) / kDayMs;
  // At most 32 days are read, counted from the first.
  for (std::int64_t day = firstDay; day <= lastDay && day - firstDay < 32; ++day) {
    std::vector<SqlValue> params{day, sinceMs, untilMs};
    std::string sql = "SELECT id" + order.columns() +
                      " FROM users WHERE created_ms / 86400000 = ? AND created_ms >= ? AND created_ms <= ?" +
                      order.after(start, &params) + " ORDER BY n_like_received DESC, id LIMIT ?";
    // A row among the first N of the merged list is also among the first N of its own day, so N
    // rows a day are enough. It is added last because the placeholders bind in order.
    params.emplace_back(skip + kPageSize + 1);
    auto part = db_.query(sql, params);
    std::move(part.begin(), part.end(), std::back_inserter(rows));
  }
  // Must agree with the ORDER BY above: column 1 is the like count, column 2 the id.
  std::sort(rows.begin(), rows.end(), [](const SqlRow& a, const SqlRow& b) {
    if (a.integer(1) != b.integer(1)) return a.integer(1) > b.integer(1);
    return a.integer(2) < b.integer(2);
  });
  // The cap keeps an offset past the end in range: 5 rows with a skip of 40 erase 5 and leave an
  // empty page.
  rows.erase(rows.begin(), rows.begin() + std::min<std::int64_t>(skip, static_cast<std::int64_t>(rows.size())));
  // The one row beyond the page stays, to show idPage that more follow.
  if (rows.size() > static_cast<std::size_t>(kPageSize) + 1) rows.resize(kPageSize + 1);
  return order.idPage(std::move(rows));
}

}  // namespace kwlserver
