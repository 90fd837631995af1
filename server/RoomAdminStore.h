#pragma once
// Room administrators: users the service trusts to stop or warn any live room, and the
// broadcasters an administrator has banned from going live. Callers hold the database's
// lock.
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

 private:
  Database& db_;
};

}  // namespace kwlserver
