/*
 * Answers questions about bans, agents and uploaded contacts with direct queries, keeping nothing
 * in memory between calls. Bans are held twice, by account and by phone number, so the number
 * check does not depend on what the user's row says later. Contacts are matched to users by number
 * at the time of asking, so a user who signs up afterwards can still appear.
 */
#include "server/core/SocialStore.h"

#include "server/core/Database.h"

namespace kwlserver {

void SocialStore::banAccount(std::int64_t userId, std::int64_t byUserId, std::optional<std::int64_t> broadcastId,
                             std::int64_t nowMs) {
  db_.run("INSERT OR IGNORE INTO account_bans (user_id, banned_by, broadcast_id, banned_ms) VALUES (?, ?, ?, ?)",
          {userId, byUserId, broadcastId ? SqlValue(*broadcastId) : SqlValue(), nowMs});
  // The number is copied from the user's row in one statement, so an account without a full number
  // simply adds nothing. The first placeholder is the time in the select list, the second the
  // user's id.
  db_.run("INSERT OR IGNORE INTO banned_numbers (calling_code, line_number, user_id, banned_ms) SELECT calling_code, "
          "line_number, id, ? FROM users WHERE id = ? AND calling_code IS NOT NULL AND line_number IS NOT NULL",
          {nowMs, userId});
}

bool SocialStore::isAccountBanned(std::int64_t userId) {
  return db_.queryOne("SELECT 1 FROM account_bans WHERE user_id = ?", {userId}).has_value();
}

bool SocialStore::isNumberBanned(const std::string& callingCode, const std::string& lineNumber) {
  return db_.queryOne("SELECT 1 FROM banned_numbers WHERE calling_code = ? AND line_number = ?", {callingCode, lineNumber})
      .has_value();
}

// An unknown user counts as no agent: the inner select finds nothing and COALESCE turns that into
// 0.
bool SocialStore::isAgent(std::int64_t userId) {
  return db_.queryInteger("SELECT COALESCE((SELECT is_agent FROM users WHERE id = ?), 0)", {userId}) != 0;
}

bool SocialStore::setAgent(std::int64_t userId, bool agent, std::int64_t nowMs) {
  (void)nowMs;
  if (!db_.queryOne("SELECT 1 FROM users WHERE id = ?", {userId})) return false;
  db_.run("UPDATE users SET is_agent = ? WHERE id = ?", {static_cast<std::int64_t>(agent ? 1 : 0), userId});
  // Someone who stops being an agent loses every relation in which they were the agent,
  // invitations included. Relations in which they are the broadcaster stay.
  if (!agent) db_.run("DELETE FROM agency_relations WHERE agent_id = ?", {userId});
  return true;
}

std::optional<AgencyRelation> SocialStore::relationOf(std::int64_t broadcasterId) {
  // The agreed relation first, else the latest invitation.
  auto row = db_.queryOne(
      "SELECT broadcaster_id, agent_id, status, revenue_ratio FROM agency_relations WHERE broadcaster_id = ? AND "
      "status IN ('accepted', 'invited') ORDER BY status = 'accepted' DESC, updated_ms DESC LIMIT 1",
      {broadcasterId});
  if (!row) return std::nullopt;
  return AgencyRelation{row->integer(0), row->integer(1), row->text(2), static_cast<double>(row->integer(3))};
}

void SocialStore::changeContacts(std::int64_t userId, const std::vector<std::pair<std::string, std::string>>& gone,
                                 const std::vector<std::pair<std::string, std::string>>& added, std::int64_t nowMs) {
  // Removals run before additions, so a number in both lists ends up present, with a new upload
  // time.
  for (const auto& [callingCode, lineNumber] : gone) {
    db_.run("DELETE FROM contact_numbers WHERE user_id = ? AND calling_code = ? AND line_number = ?",
            {userId, callingCode, lineNumber});
  }
  for (const auto& [callingCode, lineNumber] : added) {
    db_.run("INSERT OR IGNORE INTO contact_numbers (user_id, calling_code, line_number, uploaded_ms) VALUES (?, ?, ?, ?)",
            {userId, callingCode, lineNumber, nowMs});
  }
}

std::int64_t SocialStore::contactCount(std::int64_t userId) {
  return db_.queryInteger("SELECT COUNT(*) FROM contact_numbers WHERE user_id = ?", {userId});
}

std::vector<std::int64_t> SocialStore::contactFriends(std::int64_t userId, int limit) {
  std::vector<std::int64_t> ids;
  // Calling code and line number must both match. The user's own account is left out even if their
  // number is in their address book, and when there are more matches than the limit, the lowest
  // ids are kept.
  for (const auto& row : db_.query(
           "SELECT u.id FROM contact_numbers c JOIN users u ON u.calling_code = c.calling_code "
           "AND u.line_number = c.line_number WHERE c.user_id = ? AND u.id != ? ORDER BY u.id LIMIT ?",
           {userId, userId, static_cast<std::int64_t>(limit)})) {
    ids.push_back(row.integer(0));
  }
  return ids;
}

}  // namespace kwlserver
