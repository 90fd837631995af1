/*
 * Keeps follows and blocks as rows of two tables and answers questions about them with one SQL
 * statement each. Both ways of following first pass through outcomeOf, which reads the blocks
 * table, and write only when it finds no obstacle. The check and the write are separate
 * statements, so the caller's lock has to span both. Nothing is cached here: each answer comes
 * from the tables.
 */
#include "server/core/FollowStore.h"

#include "server/core/Database.h"

namespace kwlserver {

namespace {
// Expects the id as the first selected column and keeps the order of the rows.
std::vector<std::int64_t> firstColumn(const std::vector<SqlRow>& rows) {
  std::vector<std::int64_t> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.integer(0));
  return out;
}
}  // namespace

// Only reads. The order of the tests decides what is reported: when both users block each other,
// the answer is blockedByFollowee, since that test comes first.
FollowStore::FollowOutcome FollowStore::outcomeOf(std::int64_t follower, std::int64_t followee) {
  if (follower == followee) return FollowOutcome::oneself;
  if (isBlocking(followee, follower)) return FollowOutcome::blockedByFollowee;
  // Blocking ends following both ways; it allows none while it lasts.
  if (isBlocking(follower, followee)) return FollowOutcome::blockingFollowee;
  return FollowOutcome::followed;
}

FollowStore::FollowOutcome FollowStore::follow(std::int64_t follower, std::int64_t followee, bool noDisturb,
                                               std::int64_t nowMs) {
  const FollowOutcome outcome = outcomeOf(follower, followee);
  if (outcome != FollowOutcome::followed) return outcome;
  // The conflict clause relies on a unique key over the pair, so a pair has one row at most. Only
  // the flag is updated: a follow made at 1000 and repeated at 5000 keeps created_ms 1000 and its
  // place in the lists.
  db_.run("INSERT INTO follows (follower_id, followee_id, no_disturb, created_ms) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (follower_id, followee_id) DO UPDATE SET no_disturb = excluded.no_disturb",
          {follower, followee, std::int64_t{noDisturb ? 1 : 0}, nowMs});
  return outcome;
}

FollowStore::FollowOutcome FollowStore::followIfNotFollowing(std::int64_t follower, std::int64_t followee,
                                                             std::int64_t nowMs) {
  const FollowOutcome outcome = outcomeOf(follower, followee);
  if (outcome != FollowOutcome::followed) return outcome;
  db_.run("INSERT INTO follows (follower_id, followee_id, no_disturb, created_ms) VALUES (?, ?, 0, ?) "
          "ON CONFLICT (follower_id, followee_id) DO NOTHING",
          {follower, followee, nowMs});
  return outcome;
}

// Removing a follow that does not exist changes nothing and is no error. A later follow inserts a
// new row with a new time.
void FollowStore::unfollow(std::int64_t follower, std::int64_t followee) {
  db_.run("DELETE FROM follows WHERE follower_id = ? AND followee_id = ?", {follower, followee});
}

bool FollowStore::isFollowing(std::int64_t follower, std::int64_t followee) {
  return db_.queryInteger("SELECT COUNT(*) FROM follows WHERE follower_id = ? AND followee_id = ?",
                          {follower, followee}) > 0;
}

// Without a follow there is no row, queryInteger gives 0 and the answer is false; use isFollowing
// to tell that apart from a follow whose flag is off.
bool FollowStore::noDisturb(std::int64_t follower, std::int64_t followee) {
  return db_.queryInteger("SELECT no_disturb FROM follows WHERE follower_id = ? AND followee_id = ?",
                          {follower, followee}) != 0;
}

std::int64_t FollowStore::followingCount(std::int64_t user) {
  return db_.queryInteger("SELECT COUNT(*) FROM follows WHERE follower_id = ?", {user});
}

std::int64_t FollowStore::followerCount(std::int64_t user) {
  return db_.queryInteger("SELECT COUNT(*) FROM follows WHERE followee_id = ?", {user});
}

IdPage FollowStore::following(std::int64_t user, const PageStart& start) {
  // Built on the first call and reused afterwards. The followee id is the second sort key, so
  // follows made in the same millisecond still have one definite order from page to page.
  static const ListOrder order({{"created_ms", true}, {"followee_id", true}});
  return order.read(db_, "followee_id", "FROM follows WHERE follower_id = ?", {user}, start);
}

IdPage FollowStore::followers(std::int64_t user, const PageStart& start) {
  static const ListOrder order({{"created_ms", true}, {"follower_id", true}});
  return order.read(db_, "follower_id", "FROM follows WHERE followee_id = ?", {user}, start);
}

// Reads the whole list without paging, and without ORDER BY, so callers cannot count on any order.
std::vector<std::int64_t> FollowStore::allFollowing(std::int64_t user) {
  return firstColumn(db_.query("SELECT followee_id FROM follows WHERE follower_id = ?", {user}));
}

// Blocking oneself is silently ignored. OR IGNORE skips a row that would break a uniqueness rule
// instead of raising an error. This statement writes the blocks table only.
void FollowStore::block(std::int64_t blocker, std::int64_t blocked, std::int64_t nowMs) {
  if (blocker == blocked) return;
  db_.run("INSERT OR IGNORE INTO blocks (blocker_id, blocked_id, created_ms) VALUES (?, ?, ?)", {blocker, blocked, nowMs});
}

void FollowStore::unblock(std::int64_t blocker, std::int64_t blocked) {
  db_.run("DELETE FROM blocks WHERE blocker_id = ? AND blocked_id = ?", {blocker, blocked});
}

bool FollowStore::isBlocking(std::int64_t blocker, std::int64_t blocked) {
  return db_.queryInteger("SELECT COUNT(*) FROM blocks WHERE blocker_id = ? AND blocked_id = ?", {blocker, blocked}) > 0;
}

std::int64_t FollowStore::blockingCount(std::int64_t user) {
  return db_.queryInteger("SELECT COUNT(*) FROM blocks WHERE blocker_id = ?", {user});
}

IdPage FollowStore::blocked(std::int64_t user, const PageStart& start) {
  static const ListOrder order({{"created_ms", true}, {"blocked_id", true}});
  return order.read(db_, "blocked_id", "FROM blocks WHERE blocker_id = ?", {user}, start);
}

}  // namespace kwlserver
