/*
 * Keeps one row per session, found by the hash of its key. The plain key exists only in the reply
 * of the call that creates it, so a lost key cannot be read back from the table. The caller
 * supplies the time.
 */
#include "server/core/SessionStore.h"

#include "server/core/Database.h"
#include "server/core/Secrets.h"

namespace kwlserver {

std::string SessionStore::create(std::int64_t userId, std::int64_t nowMs, std::int64_t lifetimeMs) {
  std::string key = Secrets::randomHex(24);
  db_.run("INSERT INTO sessions (key_hash, user_id, created_ms, expires_ms) VALUES (?, ?, ?, ?)",
          {Secrets::hash(key), userId, nowMs, nowMs + lifetimeMs});
  return key;
}

// A session made at 1000 for 500 ms is good at 1499 and refused at 1500, the same boundary at
// which removeExpired deletes it.
std::optional<std::int64_t> SessionStore::userFor(const std::string& key, std::int64_t nowMs) {
  if (key.empty() || key.size() > 256) return std::nullopt;
  auto row = db_.queryOne("SELECT user_id FROM sessions WHERE key_hash = ? AND expires_ms > ?", {Secrets::hash(key), nowMs});
  if (!row) return std::nullopt;
  return row->integer(0);
}

bool SessionStore::end(const std::string& key) {
  if (key.empty() || key.size() > 256) return false;
  return db_.run("DELETE FROM sessions WHERE key_hash = ?", {Secrets::hash(key)}) > 0;
}

void SessionStore::endOthers(std::int64_t userId, const std::string& keepKey) {
  db_.run("DELETE FROM sessions WHERE user_id = ? AND key_hash <> ?", {userId, Secrets::hash(keepKey)});
}

void SessionStore::removeExpired(std::int64_t nowMs) { db_.run("DELETE FROM sessions WHERE expires_ms <= ?", {nowMs}); }

}  // namespace kwlserver
