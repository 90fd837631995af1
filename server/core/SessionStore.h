#pragma once
// Sessions: a random key handed to the client at sign-in, kept only as its hash, valid
// until its expiry. Callers hold the database's lock.
#include <cstdint>
#include <optional>
#include <string>

namespace kwlserver {

class Database;

class SessionStore {
 public:
  explicit SessionStore(Database& db) : db_(db) {}

  // A new session key for the user.
  std::string create(std::int64_t userId, std::int64_t nowMs, std::int64_t lifetimeMs);
  // The user of a key that exists and has not expired.
  std::optional<std::int64_t> userFor(const std::string& key, std::int64_t nowMs);
  // Ends the session of the key; false when there was none.
  bool end(const std::string& key);
  // Ends every session of the user but the one of `keepKey`.
  void endOthers(std::int64_t userId, const std::string& keepKey);
  // Forgets expired sessions.
  void removeExpired(std::int64_t nowMs);

 private:
  Database& db_;
};

}  // namespace kwlserver
