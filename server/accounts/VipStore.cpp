/*
 * Keeps VIP applications as rows of one table, with the picture names packed into a single JSON
 * text column. Both writing methods lean on find: submit reads the row back for its id, and
 * setStatus uses it to tell a missing application from a stored one.
 */
#include "server/accounts/VipStore.h"

#include <nlohmann/json.hpp>

#include "server/core/Database.h"

namespace kwlserver {

std::optional<VipRecord> VipStore::find(std::int64_t userId) {
  auto row = db_.queryOne("SELECT id, user_id, bio, pictures, status FROM vip_applications WHERE user_id = ?", {userId});
  if (!row) return std::nullopt;
  VipRecord r;
  r.id = row->integer(0);
  r.userId = row->integer(1);
  r.bio = row->text(2);
  // With exceptions turned off, damaged text parses to a discarded value, which is not an array,
  // so the record comes back without pictures instead of failing the call.
  const auto pictures = nlohmann::json::parse(row->text(3), nullptr, false);
  if (pictures.is_array()) {
    for (const auto& p : pictures) {
      if (p.is_string()) r.pictures.push_back(p.get<std::string>());
    }
  }
  r.status = row->text(4);
  return r;
}

std::int64_t VipStore::submit(std::int64_t userId, const std::string& bio, const std::vector<std::string>& pictures,
                              std::int64_t nowMs) {
  db_.run(
      "INSERT INTO vip_applications (user_id, bio, pictures, status, updated_ms) VALUES (?, ?, ?, 'waiting', ?) "
      "ON CONFLICT(user_id) DO UPDATE SET bio = excluded.bio, pictures = excluded.pictures, status = 'waiting', "
      "updated_ms = excluded.updated_ms",
      {userId, bio, nlohmann::json(pictures).dump(), nowMs});
  auto stored = find(userId);
  // 0 stands for a row that could not be read back.
  return stored ? stored->id : 0;
}

bool VipStore::setStatus(std::int64_t userId, const std::string& status, std::int64_t nowMs) {
  if (!find(userId)) return false;
  db_.run("UPDATE vip_applications SET status = ?, updated_ms = ? WHERE user_id = ?", {status, nowMs, userId});
  return true;
}

bool VipStore::isStatus(const std::string& status) {
  return status == "unapproved" || status == "waiting" || status == "approved";
}

}  // namespace kwlserver
