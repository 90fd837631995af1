#pragma once
// Replies of gift sends by their sender's request identifier, so that a request sent again
// (a client retrying after a lost reply) gets the first reply and is not charged twice.
// Callers hold the database's lock and run inside the operation's transaction.
#include <cstdint>
#include <optional>
#include <string>

namespace kwlserver {

class Database;

class GiftSendStore {
 public:
  explicit GiftSendStore(Database& db) : db_(db) {}

  // The stored reply data (JSON text) of `sender`'s request `requestId`, if it was answered.
  std::optional<std::string> reply(std::int64_t sender, const std::string& requestId);
  void remember(std::int64_t sender, const std::string& requestId, const std::string& replyJson, std::int64_t nowMs);

 private:
  Database& db_;
};

}  // namespace kwlserver
