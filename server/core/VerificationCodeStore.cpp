#include "server/core/VerificationCodeStore.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "server/core/Database.h"
#include "server/core/Secrets.h"

namespace kwlserver {

namespace {

constexpr const char* kFailures = "sms_failures";  // wrong codes per number
constexpr const char* kTries = "sms_tries";        // wrong codes per number and client
constexpr const char* kCodeWrongs = "sms_code_wrongs";  // wrong codes compared with one code, from anyone
// Rows of codes that ended this long ago go at the next issue; a request that joins the
// newest code needs it only while the number's pace or hourly cap is used up.
constexpr std::int64_t kKeepEndedMs = 24LL * 3600 * 1000;
// The most live codes of a number a check compares (a handful on the shipped limits).
constexpr std::int64_t kMaxLiveCodes = 16;

std::string numberOf(const std::string& callingCode, const std::string& lineNumber) {
  return callingCode + " " + lineNumber;
}

bool sameHash(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string VerificationCodeStore::clientOf(const std::string& remoteAddress) {
  unsigned char bytes[16] = {};
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_pton(AF_INET, remoteAddress.c_str(), bytes) == 1) {
    return inet_ntop(AF_INET, bytes, text, sizeof text) ? text : remoteAddress;
  }
  if (inet_pton(AF_INET6, remoteAddress.c_str(), bytes) == 1) {
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(bytes, kMapped, sizeof kMapped) == 0) {
      return inet_ntop(AF_INET, bytes + 12, text, sizeof text) ? text : remoteAddress;
    }
    std::fill(bytes + 8, bytes + 16, 0);
    if (inet_ntop(AF_INET6, bytes, text, sizeof text)) return std::string(text) + "/64";
  }
  return remoteAddress.substr(0, 64);
}

std::optional<std::int64_t> VerificationCodeStore::newestUnused(const std::string& callingCode,
                                                               const std::string& lineNumber) {
  auto row = db_.queryOne(
      "SELECT id, used_ms FROM sms_codes WHERE calling_code = ? AND line_number = ? ORDER BY id DESC LIMIT 1",
      {callingCode, lineNumber});
  if (!row || !row->isNull(1)) return std::nullopt;
  return row->integer(0);
}

void VerificationCodeStore::issue(const std::string& callingCode, const std::string& lineNumber,
                                  const std::string& code, const std::string& client, std::int64_t nowMs,
                                  std::int64_t lifetimeMs) {
  // A code's count of wrong codes goes with it, so that a later code given the same id
  // starts with none.
  db_.run("DELETE FROM rate_counters WHERE scope = ? AND subject IN (SELECT CAST(id AS TEXT) FROM sms_codes WHERE "
          "expires_ms < ?)",
          {std::string(kCodeWrongs), nowMs - kKeepEndedMs});
  db_.run("DELETE FROM sms_codes WHERE expires_ms < ?", {nowMs - kKeepEndedMs});
  db_.run("INSERT INTO sms_codes (calling_code, line_number, code_hash, expires_ms) VALUES (?, ?, ?, ?)",
          {callingCode, lineNumber, Secrets::hash(code), nowMs + lifetimeMs});
  db_.run("INSERT INTO sms_code_clients (code_id, client) VALUES (?, ?)", {db_.lastInsertId(), client});
}

void VerificationCodeStore::join(std::int64_t id, const std::string& client, std::int64_t nowMs,
                                 std::int64_t lifetimeMs) {
  db_.run("INSERT OR IGNORE INTO sms_code_clients (code_id, client) VALUES (?, ?)", {id, client});
  db_.run("UPDATE sms_codes SET expires_ms = MAX(expires_ms, ?) WHERE id = ? AND used_ms IS NULL",
          {nowMs + lifetimeMs, id});
}

CodeCheck VerificationCodeStore::check(const std::string& callingCode, const std::string& lineNumber,
                                       const std::string& client, const std::string& code, std::int64_t nowMs,
                                       const CodeBudgets& budgets) {
  RateCounters counters(db_);
  const std::string number = numberOf(callingCode, lineNumber);
  const std::string tries = number + " " + client;
  if (counters.used(kTries, tries, budgets.triesPerClient, nowMs) >= budgets.triesPerClient.limit) {
    return CodeCheck::spent;
  }
  // The newest live codes that have wrong codes left, the same for every client.
  const auto live = db_.query(
      "SELECT c.id, c.code_hash FROM sms_codes c LEFT JOIN rate_counters w ON w.scope = ? AND w.subject = "
      "CAST(c.id AS TEXT) AND w.window_start_ms + ? > ? WHERE c.calling_code = ? AND c.line_number = ? AND "
      "c.used_ms IS NULL AND c.expires_ms > ? AND COALESCE(w.used, 0) < ? ORDER BY c.id DESC LIMIT ?",
      {std::string(kCodeWrongs), budgets.wrongPerCode.windowMs, nowMs, callingCode, lineNumber, nowMs, budgets.wrongPerCode.limit,
       kMaxLiveCodes});
  if (live.empty()) return CodeCheck::none;
  if (counters.used(kFailures, number, budgets.failuresPerNumber, nowMs) >= budgets.failuresPerNumber.limit) {
    const bool asked =
        db_.queryInteger("SELECT EXISTS (SELECT 1 FROM sms_codes c JOIN sms_code_clients a ON a.code_id = c.id "
                         "WHERE c.calling_code = ? AND c.line_number = ? AND c.used_ms IS NULL AND c.expires_ms > ? "
                         "AND a.client = ?)",
                         {callingCode, lineNumber, nowMs, client}) != 0;
    if (!asked) return CodeCheck::notAsked;
  }
  // Every live code is compared, so the time taken says nothing of which one matched.
  const std::string given = Secrets::hash(code);
  bool matched = false;
  for (const auto& row : live) matched = sameHash(row.text(1), given) || matched;
  if (matched) {
    db_.run("UPDATE sms_codes SET used_ms = ? WHERE calling_code = ? AND line_number = ? AND used_ms IS NULL",
            {nowMs, callingCode, lineNumber});
    return CodeCheck::accepted;
  }
  // One try of the client's, however many codes were compared; one of each code's own.
  counters.take(kTries, tries, budgets.triesPerClient, 1, nowMs);
  counters.take(kFailures, number, budgets.failuresPerNumber, 1, nowMs);
  for (const auto& row : live) counters.take(kCodeWrongs, std::to_string(row.integer(0)), budgets.wrongPerCode, 1, nowMs);
  return CodeCheck::wrong;
}

}  // namespace kwlserver
