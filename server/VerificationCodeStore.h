#pragma once
// SMS verification codes for phone sign-in and binding: one code per phone number, kept as
// its hash, valid for a while and for a few attempts. Wrong codes are also counted per
// number across its codes (a failure budget that a new code does not renew): once the
// budget of the window is spent, no code of the number is checked until the window ends.
// Callers hold the database's lock.
#include <cstdint>
#include <string>

#include "server/RateCounters.h"

namespace kwlserver {

class Database;

enum class CodeCheck {
  unknown = 0,
  accepted,
  wrong,    // counted against the code's attempts and the number's failure budget
  expired,  // the code's time or attempts are over
  none,     // no code was issued
  locked,   // the number's failure budget is spent: nothing was checked
};

class VerificationCodeStore {
 public:
  explicit VerificationCodeStore(Database& db) : db_(db) {}

  // Replaces the number's code.
  void issue(const std::string& callingCode, const std::string& lineNumber, const std::string& code,
             std::int64_t expiresMs, int attempts);
  // Checks a code; an accepted code is used up, a wrong one costs an attempt, and the
  // last failed attempt removes the code.
  CodeCheck check(const std::string& callingCode, const std::string& lineNumber, const std::string& code,
                  std::int64_t nowMs, const RateLimit& failureBudget);
  // Whether the number's failure budget is spent.
  bool locked(const std::string& callingCode, const std::string& lineNumber, const RateLimit& failureBudget,
              std::int64_t nowMs);

 private:
  Database& db_;
};

}  // namespace kwlserver
