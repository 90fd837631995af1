#pragma once
// Room administrators: users the service trusts to stop or warn any live room, and the
// broadcasters an administrator has banned from going live; and the timed mutes a
// broadcaster puts on a viewer of their rooms, which end by themselves at their time.
// Callers hold the database's lock.
#include <cstdint>

namespace kwlserver {

class Database;

class RoomAdminStore {
 public:
  explicit RoomAdminStore(Database& db) : db_(db) {}

  bool isAdmin(std::int64_t userId);
  // Grants or withdraws the role; false when the user does not exist.
  bool setAdmin(std::int64_t userId, bool admin, std::int64_t nowMs);

  void ban(std::int64_t userId, std::int64_t byUserId, std::int64_t nowMs);
  bool isBanned(std::int64_t userId);

  // `userId` may not comment in `broadcasterId`'s rooms until `untilMs` (a new mute replaces
  // the old one). Mutes that have ended are dropped here.
  void mute(std::int64_t broadcasterId, std::int64_t userId, std::int64_t untilMs, std::int64_t nowMs);
  bool isMuted(std::int64_t broadcasterId, std::int64_t userId, std::int64_t nowMs);

 private:
  Database& db_;
};

}  // namespace kwlserver
