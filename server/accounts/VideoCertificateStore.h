#pragma once
// Video certificates: the stored video of a user reading the server's texts (a file name,
// see VerificationFiles) and its review state ("unapproved", "waiting", "approved",
// "failed"). Callers hold the database's lock.
#include <cstdint>
#include <optional>
#include <string>

namespace kwlserver {

class Database;

struct VideoCertificateRecord {
  std::int64_t userId = 0;
  std::string file;
  std::string status = "unapproved";
};

class VideoCertificateStore {
 public:
  explicit VideoCertificateStore(Database& db) : db_(db) {}

  std::optional<VideoCertificateRecord> find(std::int64_t userId);
  // Stores the upload as waiting for review, replacing an earlier one.
  void submit(std::int64_t userId, const std::string& file, std::int64_t nowMs);
  // False when the user has uploaded nothing.
  bool setStatus(std::int64_t userId, const std::string& status, std::int64_t nowMs);

 private:
  Database& db_;
};

}  // namespace kwlserver
