/*
 * Moves bars and station notes on the user's row and enters the movement in a ledger table. Bars
 * are handled directly by spendBars() and addBars(), while the methods that change notes work out
 * a signed paid and free part and hand it to moveStationNotes(). A balance column holds the total
 * and a second one its free part, so the paid part is the difference of the two. Balance and
 * ledger are written by separate statements, which only the caller's transaction keeps together.
 */
#include "server/core/WalletStore.h"

#include <algorithm>

#include "server/core/Database.h"

namespace kwlserver {

std::int64_t WalletStore::bars(std::int64_t user) {
  return db_.queryInteger("SELECT n_bars FROM users WHERE id = ?", {user});
}

std::optional<WalletAmount> WalletStore::spendBars(std::int64_t user, std::int64_t amount, const std::string& reason,
                                                   std::int64_t nowMs) {
  if (amount < 0) return std::nullopt;
  auto row = db_.queryOne("SELECT n_bars, n_free_bars FROM users WHERE id = ?", {user});
  if (!row || row->integer(0) < amount) return std::nullopt;
  // With n_bars 10 and n_free_bars 4, 6 bars are paid. Spending 8 takes those 6 and 2 free ones,
  // and leaves 2 bars, both free.
  const std::int64_t paidHeld = row->integer(0) - row->integer(1);
  WalletAmount spent;
  spent.paid = std::min(amount, paidHeld);
  spent.free = amount - spent.paid;
  // The conditions repeat the checks on the row as it is at the update, so neither part can be
  // taken below 0. Unless exactly one row changed, nothing is entered in the ledger.
  if (db_.run("UPDATE users SET n_bars = n_bars - ?, n_free_bars = n_free_bars - ? WHERE id = ? AND n_bars >= ? AND "
              "n_free_bars >= ? AND n_bars - n_free_bars >= ?",
              {amount, spent.free, user, amount, spent.free, spent.paid}) != 1) {
    return std::nullopt;
  }
  // Spending is entered with negative amounts: the example above gives delta -8 and free_delta -2.
  db_.run("INSERT INTO balance_entries (user_id, delta, free_delta, reason, created_ms) VALUES (?, ?, ?, ?, ?)",
          {user, -amount, -spent.free, reason, nowMs});
  return spent;
}

void WalletStore::addBars(std::int64_t user, WalletAmount amount, const std::string& reason, std::int64_t nowMs) {
  db_.run("UPDATE users SET n_bars = n_bars + ?, n_free_bars = n_free_bars + ? WHERE id = ?",
          {amount.total(), amount.free, user});
  db_.run("INSERT INTO balance_entries (user_id, delta, free_delta, reason, created_ms) VALUES (?, ?, ?, ?, ?)",
          {user, amount.total(), amount.free, reason, nowMs});
}

std::int64_t WalletStore::stationNotes(std::int64_t user) {
  return db_.queryInteger("SELECT station_notes FROM users WHERE id = ?", {user});
}

std::int64_t WalletStore::cashableStationNotes(std::int64_t user) {
  return std::max<std::int64_t>(
      0, db_.queryInteger("SELECT station_notes - station_notes_free FROM users WHERE id = ?", {user}));
}

void WalletStore::addGiftNotes(std::int64_t user, WalletAmount spent, std::int64_t nowMs) {
  moveStationNotes(user, spent, "gift", nowMs);
}

void WalletStore::addLikeNotes(std::int64_t user, std::int64_t notes, std::int64_t likes, std::int64_t nowMs) {
  // The paid part is 0, so these notes raise the balance but not what cashableStationNotes()
  // answers. The number of likes goes along only for the ledger.
  moveStationNotes(user, {0, notes}, "likes", nowMs, likes);
}

std::optional<WalletAmount> WalletStore::spendStationNotes(std::int64_t user, std::int64_t amount,
                                                           const std::string& channel, std::int64_t nowMs) {
  // Also needed by the clamp below, whose upper bound `amount` must not be under its lower bound
  // 0.
  if (amount < 0) return std::nullopt;
  auto row = db_.queryOne("SELECT station_notes, station_notes_free FROM users WHERE id = ?", {user});
  if (!row || row->integer(0) < amount) return std::nullopt;
  WalletAmount spent;
  // Free notes go first here, the reverse of spendBars(). With 10 notes, 3 of them free, spending
  // 5 takes 3 free and 2 paid.
  spent.free = std::clamp<std::int64_t>(row->integer(1), 0, amount);
  spent.paid = amount - spent.free;
  if (!moveStationNotes(user, {-spent.paid, -spent.free}, channel, nowMs)) return std::nullopt;
  return spent;
}

bool WalletStore::takeCashableStationNotes(std::int64_t user, std::int64_t amount, std::int64_t nowMs) {
  // The amount is taken from the paid part alone. With 10 notes, 3 of them free, 7 can be taken;
  // asking for 8 would bring the paid part to -1 and is refused, although the total would cover
  // it.
  return amount >= 0 && moveStationNotes(user, {-amount, 0}, "cashout", nowMs);
}

bool WalletStore::moveStationNotes(std::int64_t user, WalletAmount delta, const std::string& channel,
                                   std::int64_t nowMs, std::optional<std::int64_t> likes) {
  // Neither part may fall below 0: the free notes stay within the notes.
  if (db_.run("UPDATE users SET station_notes = station_notes + ?, station_notes_free = station_notes_free + ? "
              "WHERE id = ? AND station_notes_free + ? >= 0 AND station_notes - station_notes_free + ? >= 0",
              {delta.total(), delta.free, user, delta.free, delta.paid}) != 1) {
    return false;
  }
  // n_likes is NULL unless the caller gave a count, which keeps "no likes involved" apart from 0
  // likes.
  db_.run("INSERT INTO station_note_entries (user_id, delta, free_delta, channel, n_likes, created_ms) VALUES (?, ?, "
          "?, ?, ?, ?)",
          {user, delta.total(), delta.free, channel, likes ? SqlValue(*likes) : SqlValue(), nowMs});
  return true;
}

}  // namespace kwlserver
