/*
 * Stores and reads the comments and likes of broadcasts, which share one activities table and one
 * id sequence. Reads that return records select the same column list and pass through recordOf,
 * which turns a row into an ActivityRecord by position. A client can take lastId as its starting
 * point and then page forward with after, since ids order the activities. The calls use the
 * Database's single connection, so the caller holds its mutex around them.
 */
#include "server/ActivityStore.h"

#include <algorithm>

#include "server/Database.h"

namespace kwlserver {

namespace {

// The order is a contract with recordOf, which reads cells by index: a column added or moved here
// must be matched there.
constexpr const char* kColumns = "id, broadcast_id, user_id, kind, type, body, extra, color_no, created_ms";

ActivityRecord recordOf(const SqlRow& row) {
  ActivityRecord a;
  a.id = row.integer(0);
  a.broadcastId = row.integer(1);
  a.userId = row.integer(2);
  const std::string kind = row.text(3);
  // Any other stored word becomes unknown instead of failing the read.
  a.kind = kind == "comment" ? ActivityKind::comment : kind == "like" ? ActivityKind::like : ActivityKind::unknown;
  a.type = row.text(4);
  // Likes are inserted without type, body or extra; those NULL cells read back as empty strings,
  // just as a comment's missing color_no reads as 0.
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
  // Empty extra is stored as NULL, and recordOf turns it back into an empty string.
  db_.run("INSERT INTO activities (broadcast_id, user_id, kind, type, body, extra, created_ms) "
          "VALUES (?, ?, 'comment', ?, ?, ?, ?)",
          {broadcastId, userId, type, body, extraJson.empty() ? SqlValue() : SqlValue(extraJson), nowMs});
  // The id belongs to the connection's latest insert, so no other insert may come between the two
  // calls.
  return db_.lastInsertId();
}

void ActivityStore::addLike(std::int64_t broadcastId, std::int64_t userId, std::int64_t colorNo, std::int64_t nowMs,
                            std::int64_t nLikes) {
  db_.run("INSERT INTO activities (broadcast_id, user_id, kind, color_no, created_ms, n_likes) "
          "VALUES (?, ?, 'like', ?, ?, ?)",
          {broadcastId, userId, colorNo, nowMs, nLikes});
}

std::optional<ActivityRecord> ActivityStore::find(std::int64_t id) {
  auto row = db_.queryOne(std::string("SELECT ") + kColumns + " FROM activities WHERE id = ?", {id});
  if (!row) return std::nullopt;
  return recordOf(*row);
}

// Strictly greater than afterId, oldest first. With ids 5, 8 and 9, after 5 and limit 1 give 8;
// passing 8 next gives 9.
std::vector<ActivityRecord> ActivityStore::after(std::int64_t broadcastId, std::int64_t afterId, int limit) {
  return recordsOf(db_.query(std::string("SELECT ") + kColumns +
                                 " FROM activities WHERE broadcast_id = ? AND id > ? ORDER BY id LIMIT ?",
                             {broadcastId, afterId, std::int64_t{limit}}));
}

std::vector<ActivityRecord> ActivityStore::latestComments(std::int64_t broadcastId, int limit) {
  auto records = recordsOf(db_.query(std::string("SELECT ") + kColumns +
                                         " FROM activities WHERE broadcast_id = ? AND kind = 'comment' "
                                         "ORDER BY id DESC LIMIT ?",
                                     {broadcastId, std::int64_t{limit}}));
  // Descending order makes LIMIT keep the newest rows; reversing restores reading order. With
  // comments 5, 8 and 9 and limit 2, the query gives 9, 8 and the caller gets 8, 9.
  std::reverse(records.begin(), records.end());
  return records;
}

// Counts likes as well as comments. It is 0 for a broadcast without activities, which after
// accepts as "from the beginning".
std::int64_t ActivityStore::lastId(std::int64_t broadcastId) {
  return db_.queryInteger("SELECT COALESCE(MAX(id), 0) FROM activities WHERE broadcast_id = ?", {broadcastId});
}

// Leaves out fixed_position_notify entries although latestComments returns them, so the two can
// differ.
std::int64_t ActivityStore::commentCount(std::int64_t broadcastId) {
  return db_.queryInteger("SELECT COUNT(*) FROM activities WHERE broadcast_id = ? AND kind = 'comment' "
                          "AND type <> 'fixed_position_notify'", {broadcastId});
}

}  // namespace kwlserver
