/*
 * Issues and checks the texted codes of a phone number, using two tables of state: the
 * verification_codes row with its hash, expiry and attempts, and a failure counter kept through
 * RateCounters. A check passes the lock test, then the row's time and attempts, then the hash
 * comparison. A wrong code lowers both the row's attempts and the failure budget, while issue()
 * renews only the first.
 */
#include "server/VerificationCodeStore.h"

#include <openssl/crypto.h>

#include "server/Database.h"
#include "server/Secrets.h"

namespace kwlserver {

void VerificationCodeStore::issue(const std::string& callingCode, const std::string& lineNumber,
                                  const std::string& code, std::int64_t expiresMs, int attempts) {
  // The attempts left of an earlier code go with its row, but the failure counter isn't touched,
  // so asking for a new code can't buy more guesses than the budget allows.
  db_.run("INSERT OR REPLACE INTO verification_codes (calling_code, line_number, code_hash, expires_ms, attempts_left) "
          "VALUES (?, ?, ?, ?, ?)",
          {callingCode, lineNumber, Secrets::hash(code), expiresMs, std::int64_t{attempts}});
}

namespace {

constexpr const char* kFailures = "sms_failures";

std::string subjectOf(const std::string& callingCode, const std::string& lineNumber) {
  return callingCode + " " + lineNumber;
}

}  // namespace

bool VerificationCodeStore::locked(const std::string& callingCode, const std::string& lineNumber,
                                   const RateLimit& failureBudget, std::int64_t nowMs) {
  return RateCounters(db_).used(kFailures, subjectOf(callingCode, lineNumber), failureBudget, nowMs) >=
         failureBudget.limit;
}

CodeCheck VerificationCodeStore::check(const std::string& callingCode, const std::string& lineNumber,
                                       const std::string& code, std::int64_t nowMs, const RateLimit& failureBudget) {
  // Tested before the row is read: while the number is locked even the right code is refused, and
  // its row stays as it was.
  if (locked(callingCode, lineNumber, failureBudget, nowMs)) return CodeCheck::locked;
  auto row = db_.queryOne(
      "SELECT code_hash, expires_ms, attempts_left FROM verification_codes WHERE calling_code = ? AND line_number = ?",
      {callingCode, lineNumber});
  if (!row) return CodeCheck::none;
  const std::vector<SqlValue> key = {callingCode, lineNumber};
  // The expiry moment itself is already too late: a code with expires_ms 5000 is accepted at 4999
  // and expired at 5000.
  if (row->integer(1) <= nowMs || row->integer(2) <= 0) {
    db_.run("DELETE FROM verification_codes WHERE calling_code = ? AND line_number = ?", key);
    return CodeCheck::expired;
  }
  // Hashes are compared in constant time, so timing doesn't tell how much matched. The sizes must
  // be equal first because CRYPTO_memcmp reads the same length from both.
  const std::string stored = row->text(0), given = Secrets::hash(code);
  if (stored.size() == given.size() && CRYPTO_memcmp(stored.data(), given.data(), stored.size()) == 0) {
    db_.run("DELETE FROM verification_codes WHERE calling_code = ? AND line_number = ?", key);
    return CodeCheck::accepted;
  }
  // Only a mismatch spends the failure budget; expired or absent codes return earlier and cost
  // nothing.
  RateCounters(db_).take(kFailures, subjectOf(callingCode, lineNumber), failureBudget, 1, nowMs);
  // The row was read before this attempt, so 1 means this was the last one. With 3 attempts, two
  // wrong codes leave 2 and then 1, the third deletes the row, and a fourth check answers none.
  if (row->integer(2) <= 1) {
    db_.run("DELETE FROM verification_codes WHERE calling_code = ? AND line_number = ?", key);
  } else {
    db_.run("UPDATE verification_codes SET attempts_left = attempts_left - 1 WHERE calling_code = ? AND line_number = ?",
            key);
  }
  return CodeCheck::wrong;
}

}  // namespace kwlserver
