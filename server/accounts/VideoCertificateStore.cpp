/*
 * Keeps at most one video certificate row per user, which a new upload overwrites in place.
 */
#include "server/accounts/VideoCertificateStore.h"

#include "server/core/Database.h"

namespace kwlserver {

std::optional<VideoCertificateRecord> VideoCertificateStore::find(std::int64_t userId) {
  auto row = db_.queryOne("SELECT user_id, file, status FROM video_certificates WHERE user_id = ?", {userId});
  if (!row) return std::nullopt;
  return VideoCertificateRecord{row->integer(0), row->text(1), row->text(2)};
}

// The conflict branch overwrites the old file name, so a caller that wants to delete the old video
// must call find first.
void VideoCertificateStore::submit(std::int64_t userId, const std::string& file, std::int64_t nowMs) {
  db_.run(
      "INSERT INTO video_certificates (user_id, file, status, updated_ms) VALUES (?, ?, 'waiting', ?) "
      "ON CONFLICT(user_id) DO UPDATE SET file = excluded.file, status = 'waiting', updated_ms = excluded.updated_ms",
      {userId, file, nowMs});
}

// The row is looked up first because an UPDATE that matches no row succeeds silently.
bool VideoCertificateStore::setStatus(std::int64_t userId, const std::string& status, std::int64_t nowMs) {
  if (!find(userId)) return false;
  db_.run("UPDATE video_certificates SET status = ?, updated_ms = ? WHERE user_id = ?", {status, nowMs, userId});
  return true;
}

}  // namespace kwlserver
