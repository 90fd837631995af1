/*
 * Keeps two balances as columns of the users row, gold bars and station notes, and pairs each
 * change with an entry in that balance's own ledger table. The balance is updated first and the
 * entry inserted second, so both statements must share the caller's transaction or the ledger
 * could stop adding up to the balance.
 */
#include "server/WalletStore.h"

#include "server/Database.h"

namespace kwlserver {

std::int64_t WalletStore::bars(std::int64_t user) {
  return db_.queryInteger("SELECT n_bars FROM users WHERE id = ?", {user});
}

bool WalletStore::spendBars(std::int64_t user, std::int64_t amount, const std::string& reason, std::int64_t nowMs) {
  // A negative amount would pass the balance condition below and add bars instead of taking them.
  if (amount < 0) return false;
  // Test and subtraction are one statement, so the balance can't change between them. An unknown
  // user and a balance that is too small both change no row and give false. Spending 30 of 100
  // leaves 70 and enters -30.
  if (db_.run("UPDATE users SET n_bars = n_bars - ? WHERE id = ? AND n_bars >= ?", {amount, user, amount}) != 1) {
    return false;
  }
  db_.run("INSERT INTO balance_entries (user_id, delta, reason, created_ms) VALUES (?, ?, ?, ?)",
          {user, -amount, reason, nowMs});
  return true;
}

void WalletStore::addBars(std::int64_t user, std::int64_t amount, const std::string& reason, std::int64_t nowMs) {
  db_.run("UPDATE users SET n_bars = n_bars + ? WHERE id = ?", {amount, user});
  db_.run("INSERT INTO balance_entries (user_id, delta, reason, created_ms) VALUES (?, ?, ?, ?)",
          {user, amount, reason, nowMs});
}

void WalletStore::addStationNotes(std::int64_t user, std::int64_t amount, std::int64_t nowMs) {
  db_.run("UPDATE users SET station_notes = station_notes + ? WHERE id = ?", {amount, user});
  db_.run("INSERT INTO station_note_entries (user_id, delta, channel, created_ms) VALUES (?, ?, 'gift', ?)",
          {user, amount, nowMs});
}

std::int64_t WalletStore::stationNotes(std::int64_t user) {
  return db_.queryInteger("SELECT station_notes FROM users WHERE id = ?", {user});
}

bool WalletStore::changeStationNotes(std::int64_t user, std::int64_t amount, const std::string& channel,
                                     std::int64_t nowMs, std::optional<std::int64_t> likes) {
  // The condition looks at the resulting balance, so one statement serves both directions: with 30
  // notes, -50 would give -20 and is refused, while -30 leaves 0 and passes.
  if (db_.run("UPDATE users SET station_notes = station_notes + ? WHERE id = ? AND station_notes + ? >= 0",
              {amount, user, amount}) != 1) {
    return false;
  }
  db_.run("INSERT INTO station_note_entries (user_id, delta, channel, n_likes, created_ms) VALUES (?, ?, ?, ?, ?)",
          {user, amount, channel, likes ? SqlValue(*likes) : SqlValue(), nowMs});
  return true;
}

}  // namespace kwlserver
