#pragma once
// VIP applications: the bio a user asks to have confirmed, the stored supporting pictures
// (file names, see VerificationFiles) and the review state ("unapproved", "waiting",
// "approved"). One application per user; a new submission replaces the earlier one.
// Callers hold the database's lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kwlserver {

class Database;

struct VipRecord {
  std::int64_t id = 0;
  std::int64_t userId = 0;
  std::string bio;
  std::vector<std::string> pictures;
  std::string status = "unapproved";
};

class VipStore {
 public:
  explicit VipStore(Database& db) : db_(db) {}

  std::optional<VipRecord> find(std::int64_t userId);
  // Stores the submission as waiting for review; returns its id (kept across submissions).
  std::int64_t submit(std::int64_t userId, const std::string& bio, const std::vector<std::string>& pictures,
                      std::int64_t nowMs);
  // False when the user has applied for nothing.
  bool setStatus(std::int64_t userId, const std::string& status, std::int64_t nowMs);

  static bool isStatus(const std::string& status);

 private:
  Database& db_;
};

}  // namespace kwlserver
