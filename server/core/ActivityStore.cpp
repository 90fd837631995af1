/*
 * Writes and reads the rows of the activities table and keeps two running totals beside them,
 * broadcasts.n_comments and like_days. Every reader that returns records selects the same column
 * list and turns each row into an ActivityRecord by position. addLike leaves like_days alone, so a
 * caller that wants the day's total kept calls addReceivedLikes as well. No transaction is opened
 * here: a row and its counter stay in step only inside one held by the caller.
 */
#include "server/core/ActivityStore.h"

#include <algorithm>

#include "server/core/Database.h"

namespace kwlserver {

namespace {

// dayOf rounds towards the past, so a time 1 ms before the epoch is on day -1, not day 0.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
// The server's notice of a viewer entering: an item of the room, not a comment anybody made.
constexpr const char* kEnterNoticeType = "fixed_position_notify";

// The day of a time (ms since the epoch), counted from the epoch's.
std::int64_t dayOf(std::int64_t ms) { return ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs); }

// recordOf reads these by index, 0 to 8, so a change of order or a new column must be made in both
// places. n_likes is not selected: a record does not say how many likes a heart stood for.
constexpr const char* kColumns = "id, broadcast_id, user_id, kind, type, body, extra, color_no, created_ms";

ActivityRecord recordOf(const SqlRow& row) {
  ActivityRecord a;
  a.id = row.integer(0);
  a.broadcastId = row.integer(1);
  a.userId = row.integer(2);
  const std::string kind = row.text(3);
  // A kind other than these two becomes unknown instead of failing the whole list.
  a.kind = kind == "comment" ? ActivityKind::comment : kind == "like" ? ActivityKind::like : ActivityKind::unknown;
  a.type = row.text(4);
  a.body = row.text(5);
  a.extra = row.text(6);
  a.colorNo = row.integer(7);
  a.createdMs = row.integer(8);
  return a;
}

std::vector<ActivityRecord> recordsOf(const std::vector<SqlRow>& rows) {
  std::vector<ActivityRecord> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(recordOf(row));
  return out;
}

}  // namespace

std::int64_t ActivityStore::addComment(std::int64_t broadcastId, std::int64_t userId, const std::string& type,
                                       const std::string& body, const std::string& extraJson, std::int64_t nowMs) {
  // An empty extra is stored as NULL, not as an empty text.
  db_.run("INSERT INTO activities (broadcast_id, user_id, kind, type, body, extra, created_ms) "
          "VALUES (?, ?, 'comment', ?, ?, ?, ?)",
          {broadcastId, userId, type, body, extraJson.empty() ? SqlValue() : SqlValue(extraJson), nowMs});
  // Taken before any other statement runs, so that it is the id of the row just inserted.
  const std::int64_t id = db_.lastInsertId();
  // An enter notice is still a row of kind 'comment': latestComments returns it, but the count
  // leaves it out.
  if (type != kEnterNoticeType) db_.run("UPDATE broadcasts SET n_comments = n_comments + 1 WHERE id = ?", {broadcastId});
  return id;
}

void ActivityStore::addLike(std::int64_t broadcastId, std::int64_t userId, std::int64_t colorNo, std::int64_t nowMs,
                            std::int64_t nLikes) {
  // A heart for 5 likes is one row with n_likes 5, not five rows.
  db_.run("INSERT INTO activities (broadcast_id, user_id, kind, color_no, created_ms, n_likes) "
          "VALUES (?, ?, 'like', ?, ?, ?)",
          {broadcastId, userId, colorNo, nowMs, nLikes});
}

void ActivityStore::addReceivedLikes(std::int64_t broadcasterId, std::int64_t nLikes, std::int64_t nowMs) {
  // One row per receiver and day: 3 likes and then 4 on the same day leave a single row of 7. The
  // conflict clause relies on a unique key over (receiver_id, day).
  db_.run("INSERT INTO like_days (receiver_id, day, n_likes) VALUES (?, ?, ?) "
          "ON CONFLICT (receiver_id, day) DO UPDATE SET n_likes = n_likes + excluded.n_likes",
          {broadcasterId, dayOf(nowMs), nLikes});
}

std::int64_t ActivityStore::receivedLikes(std::int64_t broadcasterId, std::int64_t fromMs, std::int64_t toMs) {
  // Days that begin at or after fromMs and before toMs.
  const std::int64_t firstDay = dayOf(fromMs) + (fromMs > dayOf(fromMs) * kDayMs ? 1 : 0);
  // Both bounds round up to the next day's start. From 1 ms to 86400001 ms gives firstDay 1 and
  // endDay 2, so day 1 alone is summed; with toMs at exactly 86400000, endDay is 1 and nothing is.
  const std::int64_t endDay = dayOf(toMs) + (toMs > dayOf(toMs) * kDayMs ? 1 : 0);
  return db_.queryInteger("SELECT COALESCE(SUM(n_likes), 0) FROM like_days WHERE receiver_id = ? AND day >= ? AND day < ?",
                          {broadcasterId, firstDay, endDay});
}

std::optional<ActivityRecord> ActivityStore::find(std::int64_t id) {
  auto row = db_.queryOne(std::string("SELECT ") + kColumns + " FROM activities WHERE id = ?", {id});
  if (!row) return std::nullopt;
  return recordOf(*row);
}

std::vector<ActivityRecord> ActivityStore::after(std::int64_t broadcastId, std::int64_t afterId, int limit) {
  return recordsOf(db_.query(std::string("SELECT ") + kColumns +
                                 " FROM activities WHERE broadcast_id = ? AND id > ? ORDER BY id LIMIT ?",
                             {broadcastId, afterId, std::int64_t{limit}}));
}

std::vector<ActivityRecord> ActivityStore::latestComments(std::int64_t broadcastId, int limit) {
  // Descending order makes LIMIT keep the newest rows. Of ids 1 to 5 with a limit of 3 it yields
  // 5, 4, 3, which the reversal turns into 3, 4, 5.
  auto records = recordsOf(db_.query(std::string("SELECT ") + kColumns +
                                         " FROM activities WHERE broadcast_id = ? AND kind = 'comment' "
                                         "ORDER BY id DESC LIMIT ?",
                                     {broadcastId, std::int64_t{limit}}));
  std::reverse(records.begin(), records.end());
  return records;
}

std::int64_t ActivityStore::lastId(std::int64_t broadcastId) {
  return db_.queryInteger("SELECT COALESCE(MAX(id), 0) FROM activities WHERE broadcast_id = ?", {broadcastId});
}

std::int64_t ActivityStore::commentCount(std::int64_t broadcastId) {
  // The inner SELECT gives NULL for a broadcast that does not exist, so the outer one still
  // returns a row, holding 0.
  return db_.queryInteger("SELECT COALESCE((SELECT n_comments FROM broadcasts WHERE id = ?), 0)", {broadcastId});
}

}  // namespace kwlserver
