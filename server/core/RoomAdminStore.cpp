/*
 * Stores the admin role, broadcasting bans and room mutes as table rows. For the first two, the
 * row's presence is the whole answer; a mute also has its end compared with the caller's clock.
 * Nothing is cached, so each check queries the database.
 */
#include "server/core/RoomAdminStore.h"

#include "server/core/Database.h"

namespace kwlserver {

bool RoomAdminStore::isAdmin(std::int64_t userId) {
  return db_.queryOne("SELECT 1 FROM room_admins WHERE user_id = ?", {userId}).has_value();
}

bool RoomAdminStore::setAdmin(std::int64_t userId, bool admin, std::int64_t nowMs) {
  if (!db_.queryOne("SELECT 1 FROM users WHERE id = ?", {userId})) return false;
  if (admin) {
    // Granting again leaves the existing row, so granted_ms keeps the earlier time.
    db_.run("INSERT OR IGNORE INTO room_admins (user_id, granted_ms) VALUES (?, ?)", {userId, nowMs});
  } else {
    db_.run("DELETE FROM room_admins WHERE user_id = ?", {userId});
  }
  return true;
}

void RoomAdminStore::ban(std::int64_t userId, std::int64_t byUserId, std::int64_t nowMs) {
  // A second ban changes nothing: the first banned_by and banned_ms stay.
  db_.run("INSERT OR IGNORE INTO banned_broadcasters (user_id, banned_by, banned_ms) VALUES (?, ?, ?)",
          {userId, byUserId, nowMs});
}

bool RoomAdminStore::isBanned(std::int64_t userId) {
  return db_.queryOne("SELECT 1 FROM banned_broadcasters WHERE user_id = ?", {userId}).has_value();
}

void RoomAdminStore::mute(std::int64_t broadcasterId, std::int64_t userId, std::int64_t untilMs, std::int64_t nowMs) {
  // Sweeps ended mutes of every room, not just this broadcaster's.
  db_.run("DELETE FROM room_mutes WHERE until_ms <= ?", {nowMs});
  db_.run("INSERT INTO room_mutes (broadcaster_id, user_id, until_ms, created_ms) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (broadcaster_id, user_id) DO UPDATE SET until_ms = excluded.until_ms, created_ms = excluded.created_ms",
          {broadcasterId, userId, untilMs, nowMs});
}

bool RoomAdminStore::isMuted(std::int64_t broadcasterId, std::int64_t userId, std::int64_t nowMs) {
  // Ended rows may linger until the next mute(), hence the time test: a mute until 5000 holds at
  // 4999 and is over at 5000.
  return db_.queryOne("SELECT 1 FROM room_mutes WHERE broadcaster_id = ? AND user_id = ? AND until_ms > ?",
                      {broadcasterId, userId, nowMs})
      .has_value();
}

}  // namespace kwlserver
