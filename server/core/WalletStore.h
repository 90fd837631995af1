#pragma once
// Balances: a user's gold bars (spent on gifts and paid comments) and station notes (earned
// from gifts and likes), each change entered in a ledger with its reason. Callers hold the
// database's lock and run inside the operation's transaction.
//
// Money is made only by a settled payment. Each balance keeps apart the part that nobody paid
// for (a new account's starting bars, a purchase's bonus, notes from likes, and whatever they
// turn into): users.n_free_bars of users.n_bars, users.station_notes_free of
// users.station_notes, and each ledger entry's free_delta of its delta. Spending takes paid
// bars first; a gift credits its receiver one note per bar, the notes of free bars free; a
// package bought with notes spends the free notes first and gives bars as free as the notes
// that paid for them; only paid notes cash out. So the yuan cashed out never exceed the
// yuan paid.
#include <cstdint>
#include <optional>
#include <string>

namespace kwlserver {

class Database;

// An amount of bars or notes in its paid and free parts.
struct WalletAmount {
  std::int64_t paid = 0;
  std::int64_t free = 0;
  std::int64_t total() const { return paid + free; }
};

class WalletStore {
 public:
  explicit WalletStore(Database& db) : db_(db) {}

  std::int64_t bars(std::int64_t user);
  // Takes `amount` bars, paid ones first, and answers which were taken; nothing, changing
  // nothing, when the balance is smaller (or `amount` below 0).
  std::optional<WalletAmount> spendBars(std::int64_t user, std::int64_t amount, const std::string& reason,
                                        std::int64_t nowMs);
  void addBars(std::int64_t user, WalletAmount amount, const std::string& reason, std::int64_t nowMs);

  std::int64_t stationNotes(std::int64_t user);
  // The notes that may be cashed out: those not free.
  std::int64_t cashableStationNotes(std::int64_t user);
  // Gift earnings ("gift" in the station-note ledger): the bars a gift spent, as notes of the
  // same parts. Stamped with the operation's clock in milliseconds like every other entry
  // (agency relations start and end in them).
  void addGiftNotes(std::int64_t user, WalletAmount spent, std::int64_t nowMs);
  // Notes for `likes` exchanged ("likes"): free notes.
  void addLikeNotes(std::int64_t user, std::int64_t notes, std::int64_t likes, std::int64_t nowMs);
  // Takes `amount` notes, free ones first, with a ledger entry of `channel`, and answers which
  // were taken; nothing, changing nothing, when the balance is smaller.
  std::optional<WalletAmount> spendStationNotes(std::int64_t user, std::int64_t amount, const std::string& channel,
                                                std::int64_t nowMs);
  // Takes `amount` paid notes ("cashout"); false, changing nothing, when fewer are paid.
  bool takeCashableStationNotes(std::int64_t user, std::int64_t amount, std::int64_t nowMs);

 private:
  // Moves the user's notes by `delta` (negative parts take) with a ledger entry; false,
  // changing nothing, when a part would fall below 0.
  bool moveStationNotes(std::int64_t user, WalletAmount delta, const std::string& channel, std::int64_t nowMs,
                        std::optional<std::int64_t> likes = std::nullopt);

  Database& db_;
};

}  // namespace kwlserver
