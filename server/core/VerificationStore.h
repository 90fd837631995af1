#pragma once
// Real-name certificates: what a user submitted (name, credential type and number) and its
// review state ("unapproved", "waiting", "approved", "failed"). The photos live as files
// beside the database (see VerificationOperations). Callers hold the database's lock.
#include <cstdint>
#include <optional>
#include <string>

namespace kwlserver {

class Database;

struct CertificateRecord {
  std::int64_t userId = 0;
  std::string realname;
  std::string credentialType;
  std::string credentialIdentifier;
  std::string status = "unapproved";
  std::int64_t updatedMs = 0;
};

class VerificationStore {
 public:
  explicit VerificationStore(Database& db) : db_(db) {}

  std::optional<CertificateRecord> certificate(std::int64_t userId);
  // A new submission replaces the earlier one and waits for review.
  void submit(const CertificateRecord& record, std::int64_t nowMs);
  // False when the user has submitted nothing.
  bool setStatus(std::int64_t userId, const std::string& status, std::int64_t nowMs);

  static bool isStatus(const std::string& status);

 private:
  Database& db_;
};

}  // namespace kwlserver
