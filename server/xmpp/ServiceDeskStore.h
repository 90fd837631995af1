#pragma once
// The store of the texts users write to the customer-service account: a SQLite file of the
// back end's own (mode 0600), which an operator reads (table `texts`: sender, message_id,
// body, received_at in ms since 1970). Bounded (ServiceDeskBounds): at most 100 texts kept
// from one user (later ones are not kept until older ones expire), at most 20,000 in all
// (past it, the oldest of all go first), none older than 30 days. It also remembers whom it
// answered, so that a user gets the answer that nobody is there at most once a day.
// Any thread (one lock).
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace chat {

struct ServiceDeskBounds {
  int perSender = 100;
  int total = 20000;
  std::chrono::hours kept{24 * 30};
  std::chrono::hours answerEvery{24};
};

class ServiceDeskStore {
 public:
  explicit ServiceDeskStore(ServiceDeskBounds bounds = {}) : bounds_(bounds) {}
  ~ServiceDeskStore();
  ServiceDeskStore(const ServiceDeskStore&) = delete;
  ServiceDeskStore& operator=(const ServiceDeskStore&) = delete;

  // False, with `error` saying why, when the file cannot be opened or made.
  bool open(const std::string& path, std::string* error);

  enum class Kept { Kept, AlreadyKept, SenderFull, Failed };
  // Keeps one text of `sender` (its message id makes a resend one text).
  Kept keep(const std::string& sender, const std::string& messageId, const std::string& body, std::int64_t nowMs);
  // Whether `sender` is to be answered now (not answered within answerEvery); true marks
  // them answered.
  bool takeAnswerTurn(const std::string& sender, std::int64_t nowMs);

  struct Text {
    std::string sender, messageId, body;
    std::int64_t receivedAtMs = 0;
  };
  // The newest `limit` texts, newest first.
  std::vector<Text> newest(int limit) const;
  // How many texts are kept (of `sender`, when given).
  int count(const std::string& sender = "") const;

 private:
  bool exec(const char* sql);
  // The first column of the first row of `sql` (with one text bound when given); -1 without.
  std::int64_t single(const char* sql, const std::string& bind = "") const;
  void expire(std::int64_t nowMs);

  ServiceDeskBounds bounds_;
  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace chat
