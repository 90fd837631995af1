/*
 * Keeps broadcasts and their viewers as database rows, with the rules for changing state written
 * into the WHERE clauses of the updates. A row is created, started and stopped; stopAllOf and
 * stopIdle both go through stop, so viewers are closed the same way each time. The publishing flag
 * is set by acceptPublish, or by markPublishing after publishCredentialMatches, and cleared by
 * publishDone, stop and allPublishersGone. stopIdle passes over a broadcast while that flag is
 * set.
 */
#include "server/core/BroadcastStore.h"

#include <openssl/crypto.h>

#include "server/core/Database.h"

namespace kwlserver {

namespace {

// recordOf reads these columns by position, so a change of order here needs the same change there.
constexpr const char* kColumns =
    "id, user_id, title, location_text, status, publishing, n_likes, created_ms, started_ms, stopped_ms";

// Text that is none of the three stored states becomes unknown rather than an error.
BroadcastStatus statusOf(const std::string& text) {
  if (text == "created") return BroadcastStatus::created;
  if (text == "live") return BroadcastStatus::live;
  if (text == "stopped") return BroadcastStatus::stopped;
  return BroadcastStatus::unknown;
}

BroadcastRecord recordOf(const SqlRow& row) {
  BroadcastRecord b;
  b.id = row.integer(0);
  b.userId = row.integer(1);
  b.title = row.text(2);
  b.locationText = row.text(3);
  b.status = statusOf(row.text(4));
  b.publishing = row.integer(5) != 0;
  b.likes = row.integer(6);
  b.createdMs = row.integer(7);
  // Read as optional so that a broadcast not yet started or stopped differs from one with time 0.
  b.startedMs = row.optionalInteger(8);
  b.stoppedMs = row.optionalInteger(9);
  return b;
}

std::vector<std::int64_t> firstColumn(const std::vector<SqlRow>& rows) {
  std::vector<std::int64_t> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.integer(0));
  return out;
}

}  // namespace

std::int64_t BroadcastStore::create(std::int64_t userId, const std::string& credentialHash, std::int64_t nowMs) {
  db_.run("INSERT INTO broadcasts (user_id, status, credential_hash, created_ms) VALUES (?, 'created', ?, ?)",
          {userId, credentialHash, nowMs});
  // The row id belongs to the connection's latest insert, so no other insert may come between
  // these two statements.
  return db_.lastInsertId();
}

std::optional<BroadcastRecord> BroadcastStore::find(std::int64_t id) {
  auto row = db_.queryOne(std::string("SELECT ") + kColumns + " FROM broadcasts WHERE id = ?", {id});
  if (!row) return std::nullopt;
  return recordOf(*row);
}

// The comparison status = 'stopped' sorts as 0 or 1, which puts unstopped rows first. With
// broadcast 7 stopped and 5 live, the result is 5.
std::optional<BroadcastRecord> BroadcastStore::currentOf(std::int64_t userId) {
  auto row = db_.queryOne(std::string("SELECT ") + kColumns +
                              " FROM broadcasts WHERE user_id = ? ORDER BY status = 'stopped', id DESC LIMIT 1",
                          {userId});
  if (!row) return std::nullopt;
  return recordOf(*row);
}

std::optional<std::int64_t> BroadcastStore::liveBroadcastOf(std::int64_t userId) {
  auto row = db_.queryOne("SELECT id FROM broadcasts WHERE user_id = ? AND status = 'live' ORDER BY id DESC LIMIT 1",
                          {userId});
  if (!row) return std::nullopt;
  return row->integer(0);
}

std::vector<std::int64_t> BroadcastStore::stopAllOf(std::int64_t userId, std::int64_t nowMs) {
  // The ids are collected before stopping, since afterwards the rows no longer match this filter.
  auto ids = firstColumn(db_.query("SELECT id FROM broadcasts WHERE user_id = ? AND status != 'stopped'", {userId}));
  for (auto id : ids) stop(id, nowMs);
  return ids;
}

void BroadcastStore::setTitle(std::int64_t id, const std::string& title) {
  db_.run("UPDATE broadcasts SET title = ? WHERE id = ?", {title, id});
}

// All three columns are written on each call, so leaving out the coordinates does not keep the
// earlier ones.
void BroadcastStore::setLocation(std::int64_t id, const std::string& text, std::optional<double> latitude,
                                 std::optional<double> longitude) {
  db_.run("UPDATE broadcasts SET location_text = ?, latitude = ?, longitude = ? WHERE id = ?",
          {text, latitude ? SqlValue(*latitude) : SqlValue(), longitude ? SqlValue(*longitude) : SqlValue(), id});
}

bool BroadcastStore::start(std::int64_t id, std::int64_t nowMs) {
  // Only a created row changes, so a repeated start keeps the first started_ms. Setting
  // last_ping_ms as well gives stopIdle a time to measure from before the first ping.
  db_.run("UPDATE broadcasts SET status = 'live', started_ms = ?, last_ping_ms = ? WHERE id = ? AND status = 'created'",
          {nowMs, nowMs, id});
  // The state is read back because a broadcast that was already live changes no row above yet must
  // still give true. An unknown id gives false.
  return db_.queryInteger("SELECT COUNT(*) FROM broadcasts WHERE id = ? AND status = 'live'", {id}) > 0;
}

void BroadcastStore::ping(std::int64_t id, std::int64_t nowMs) {
  db_.run("UPDATE broadcasts SET last_ping_ms = ? WHERE id = ?", {nowMs, id});
}

void BroadcastStore::stop(std::int64_t id, std::int64_t nowMs) {
  // The status condition keeps the first stopped_ms when stop is called again.
  db_.run("UPDATE broadcasts SET status = 'stopped', stopped_ms = ?, publishing = 0 WHERE id = ? AND status != 'stopped'",
          {nowMs, id});
  // Runs even if the broadcast had already stopped, and closes only viewers still present, so
  // earlier leave times stay as they were.
  db_.run("UPDATE viewers SET left_ms = ? WHERE broadcast_id = ? AND left_ms IS NULL", {nowMs, id});
}

void BroadcastStore::addLikes(std::int64_t id, std::int64_t count) {
  // Adding inside the statement avoids writing back a count read earlier.
  db_.run("UPDATE broadcasts SET n_likes = n_likes + ? WHERE id = ?", {count, id});
}

bool BroadcastStore::acceptPublish(std::int64_t id, const std::string& credentialHash) {
  auto row = db_.queryOne("SELECT credential_hash, status, publishing FROM broadcasts WHERE id = ?", {id});
  if (!row || row->text(1) == "stopped" || row->integer(2) != 0) return false;
  const std::string stored = row->text(0);
  // CRYPTO_memcmp takes one length for both buffers, so the sizes must match first. Its running
  // time does not depend on where the contents differ.
  if (stored.size() != credentialHash.size() ||
      CRYPTO_memcmp(stored.data(), credentialHash.data(), stored.size()) != 0) {
    return false;
  }
  db_.run("UPDATE broadcasts SET publishing = 1 WHERE id = ?", {id});
  return true;
}

// Writes nothing, so it can run inside a Database::Reading, where the update in acceptPublish
// could throw NeedsWriter.
bool BroadcastStore::publishCredentialMatches(std::int64_t id, const std::string& credentialHash) {
  auto row = db_.queryOne("SELECT credential_hash, status FROM broadcasts WHERE id = ?", {id});
  if (!row || row->text(1) == "stopped") return false;
  const std::string stored = row->text(0);
  return stored.size() == credentialHash.size() &&
         CRYPTO_memcmp(stored.data(), credentialHash.data(), stored.size()) == 0;
}

void BroadcastStore::markPublishing(std::int64_t id) {
  // If the broadcast was stopped between the credential check and this mark, the condition leaves
  // its flag cleared.
  db_.run("UPDATE broadcasts SET publishing = 1 WHERE id = ? AND status != 'stopped'", {id});
}

// The status is untouched: a live broadcast stays live without a publisher, and from then on
// stopIdle may select it.
void BroadcastStore::publishDone(std::int64_t id) { db_.run("UPDATE broadcasts SET publishing = 0 WHERE id = ?", {id}); }

void BroadcastStore::allPublishersGone() { db_.run("UPDATE broadcasts SET publishing = 0 WHERE publishing != 0"); }

// The offset counts rows at the time of the call, so a broadcast starting or stopping between two
// pages shifts what the next page holds.
std::vector<std::int64_t> BroadcastStore::live(int limit, int offset) {
  return firstColumn(db_.query("SELECT id FROM broadcasts WHERE status = 'live' ORDER BY id DESC LIMIT ? OFFSET ?",
                               {std::int64_t{limit}, std::int64_t{offset}}));
}

std::vector<std::int64_t> BroadcastStore::liveOf(const std::vector<std::int64_t>& users, int limit, int offset) {
  // No users means no broadcasts, not an unfiltered list.
  if (users.empty()) return {};
  // One placeholder per user: the values are still bound, never written into the text.
  std::string placeholders;
  std::vector<SqlValue> params;
  for (auto u : users) {
    placeholders += placeholders.empty() ? "?" : ", ?";
    params.emplace_back(u);
  }
  // Limit and offset are bound after the users, in the order of the placeholders. Users 4 and 9
  // with limit 20 and offset 0 give the parameters 4, 9, 20, 0.
  params.emplace_back(std::int64_t{limit});
  params.emplace_back(std::int64_t{offset});
  return firstColumn(db_.query("SELECT id FROM broadcasts WHERE status = 'live' AND user_id IN (" + placeholders +
                                   ") ORDER BY id DESC LIMIT ? OFFSET ?",
                               params));
}

std::vector<std::int64_t> BroadcastStore::stoppedSince(std::int64_t sinceMs) {
  return firstColumn(db_.query("SELECT id FROM broadcasts WHERE status = 'stopped' AND stopped_ms >= ? ORDER BY id",
                               {sinceMs}));
}

std::vector<std::int64_t> BroadcastStore::stopIdle(std::int64_t beforeMs, std::int64_t nowMs) {
  // The latest ping counts, else the start, else the creation. With beforeMs 1000, a last ping at
  // 900 is idle and one at exactly 1000 is not.
  auto ids = firstColumn(db_.query(
      "SELECT id FROM broadcasts WHERE status = 'live' AND publishing = 0 AND COALESCE(last_ping_ms, started_ms, created_ms) < ?",
      {beforeMs}));
  for (auto id : ids) stop(id, nowMs);
  return ids;
}

void BroadcastStore::forgetOldSnapshots(std::int64_t nowMs) {
  // The time kept is 172800000 ms, so at nowMs 200000000 rows created before 27200000 go.
  db_.run("DELETE FROM broadcast_snapshots WHERE created_ms < ?", {nowMs - kSnapshotsKeptMs});
}

// A viewer has one row per broadcast. Joining again renews joined_ms and clears left_ms, so the
// viewer counts as present again without a second row.
void BroadcastStore::join(std::int64_t id, std::int64_t userId, std::int64_t nowMs) {
  db_.run("INSERT INTO viewers (broadcast_id, user_id, joined_ms) VALUES (?, ?, ?) "
          "ON CONFLICT (broadcast_id, user_id) DO UPDATE SET joined_ms = excluded.joined_ms, left_ms = NULL",
          {id, userId, nowMs});
}

void BroadcastStore::leave(std::int64_t id, std::int64_t userId, std::int64_t nowMs) {
  // A repeated leave finds no open row and keeps the first leave time.
  db_.run("UPDATE viewers SET left_ms = ? WHERE broadcast_id = ? AND user_id = ? AND left_ms IS NULL", {nowMs, id, userId});
}

void BroadcastStore::recordLeaveStatistics(std::int64_t id, std::int64_t userId, std::int64_t nowMs,
                                           const std::string& statistics) {
  db_.run("INSERT INTO viewer_leaves (broadcast_id, user_id, left_ms, statistics) VALUES (?, ?, ?, ?)",
          {id, userId, nowMs, statistics});
  // Pruning follows the insert so that the new row is among those kept. With rows 1 to 4 present
  // and 5 just added, the inner select gives 5, 4, 3, 2 and row 1 is deleted.
  db_.run("DELETE FROM viewer_leaves WHERE broadcast_id = ? AND user_id = ? AND id NOT IN "
          "(SELECT id FROM viewer_leaves WHERE broadcast_id = ? AND user_id = ? ORDER BY id DESC LIMIT ?)",
          {id, userId, id, userId, kViewingsKept});
}

std::int64_t BroadcastStore::watchingCount(std::int64_t id) {
  return db_.queryInteger("SELECT COUNT(*) FROM viewers WHERE broadcast_id = ? AND left_ms IS NULL", {id});
}

// Rows of viewers who left remain, and join reuses them, so this counts different viewers, not
// visits.
std::int64_t BroadcastStore::watchedCount(std::int64_t id) {
  return db_.queryInteger("SELECT COUNT(*) FROM viewers WHERE broadcast_id = ?", {id});
}

IdPage BroadcastStore::watching(std::int64_t id, const PageStart& start) {
  // user_id settles the order among viewers who joined in the same millisecond, so the order has
  // no ties within a broadcast.
  static const ListOrder order({{"joined_ms", true}, {"user_id", true}});
  return order.read(db_, "user_id", "FROM viewers WHERE broadcast_id = ? AND left_ms IS NULL", {id}, start);
}

// Leaves out broadcasts still in the created state; one stopped without ever having started is
// counted.
std::int64_t BroadcastStore::countOf(std::int64_t userId) {
  return db_.queryInteger("SELECT COUNT(*) FROM broadcasts WHERE user_id = ? AND status != 'created'", {userId});
}

}  // namespace kwlserver
