#pragma once
// SMS verification codes for phone sign-in and binding: one code per phone number, kept as
// its hash, valid for a while and for a few attempts. Callers hold the database's lock.
#include <cstdint>
#include <string>

namespace kwlserver {

class Database;

enum class CodeCheck { unknown = 0, accepted, wrong, expired, none };

class VerificationCodeStore {
 public:
  explicit VerificationCodeStore(Database& db) : db_(db) {}

  // Replaces the number's code.
  void issue(const std::string& callingCode, const std::string& lineNumber, const std::string& code,
             std::int64_t expiresMs, int attempts);
  // Checks a code; an accepted code is used up, a wrong one costs an attempt, and the
  // last failed attempt removes the code.
  CodeCheck check(const std::string& callingCode, const std::string& lineNumber, const std::string& code,
                  std::int64_t nowMs);

 private:
  Database& db_;
};

}  // namespace kwlserver
