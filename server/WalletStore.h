#pragma once
// Balances: a user's gold bars (spent on gifts and paid comments) and station notes (earned
// from gifts), each change entered in a ledger with its reason. Callers hold the
// database's lock and run inside the operation's transaction.
#include <cstdint>
#include <optional>
#include <string>

namespace kwlserver {

class Database;

class WalletStore {
 public:
  explicit WalletStore(Database& db) : db_(db) {}

  std::int64_t bars(std::int64_t user);
  // Takes `amount` bars; false, changing nothing, when the balance is smaller.
  bool spendBars(std::int64_t user, std::int64_t amount, const std::string& reason, std::int64_t nowMs);
  void addBars(std::int64_t user, std::int64_t amount, const std::string& reason, std::int64_t nowMs);
  // Gift earnings ("gift" in the station-note ledger), stamped with the operation's clock
  // in milliseconds like every other entry (agency relations start and end in them).
  void addStationNotes(std::int64_t user, std::int64_t amount, std::int64_t nowMs);
  std::int64_t stationNotes(std::int64_t user);
  // Adds `amount` (may be negative) station notes with a ledger entry of `channel`; false,
  // changing nothing, when that would take the balance below 0.
  bool changeStationNotes(std::int64_t user, std::int64_t amount, const std::string& channel, std::int64_t nowMs,
                          std::optional<std::int64_t> likes = std::nullopt);

 private:
  Database& db_;
};

}  // namespace kwlserver
