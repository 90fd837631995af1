#pragma once
// SMS verification codes for phone sign-in and binding. Every code sent to a number is a row
// of its own, kept as its hash and live until it expires or a code of the number is used: a
// new code never replaces or ends an earlier one. Each code records the clients that asked
// for it (clientOf: the request's address, an IPv6 address by its /64 network).
//
// A check compares the code given with the number's live codes (each compared in constant
// time, the newest few) and an accepted code ends all of them. A wrong code is counted three
// ways: one try of the client's budget per number (whatever the number of codes compared),
// one against the number, and one against each code compared, which then has one wrong code
// fewer left from anyone: a code whose wrong codes are spent is compared no more. So the
// guesses at a number are bounded in all by the codes it is sent (an hour's SMS times each
// code's wrong codes), whatever the guessers' addresses, and a stranger's wrong codes never
// cost the owner a try. Once the number has taken its wrong codes of the hour from anyone,
// its codes are checked only for clients that asked for one of its live codes. The counts
// live in the database (server/core/RateCounters.h), so they survive a restart. Callers
// hold the database's lock.
#include <cstdint>
#include <optional>
#include <string>

#include "server/core/RateCounters.h"

namespace kwlserver {

class Database;

enum class CodeCheck {
  unknown = 0,
  accepted,     // the number's live codes are now used up
  wrong,        // counted against the client's tries, the number's and each compared code's wrong codes
  none,         // the number has no live code (none sent, expired, used, or its wrong codes spent)
  spent,        // the client's tries for the number are spent: nothing was compared
  notAsked,     // the number took its wrong codes of the hour and this client asked for
                // none of its live codes: nothing was compared
};

struct CodeBudgets {
  RateLimit triesPerClient;     // wrong codes per number and client
  RateLimit failuresPerNumber;  // wrong codes per number, from anyone
  RateLimit wrongPerCode;       // wrong codes compared with one code, from anyone; its window
                                // outlasts any code
};

class VerificationCodeStore {
 public:
  explicit VerificationCodeStore(Database& db) : db_(db) {}

  // The client a request counts as: its IPv4 address (also inside an IPv4-mapped IPv6
  // address), the /64 network of its IPv6 address ("2001:db8:1:2::/64"), or any other
  // text as given (at most 64 bytes).
  static std::string clientOf(const std::string& remoteAddress);

  // The number's newest code if it is still unused (live or expired), the one a request
  // joins while no new code may be sent; nothing when none was sent or it was used.
  std::optional<std::int64_t> newestUnused(const std::string& callingCode, const std::string& lineNumber);
  // Records a new code of the number, asked for by `client`, and forgets codes that ended
  // long ago.
  void issue(const std::string& callingCode, const std::string& lineNumber, const std::string& code,
             const std::string& client, std::int64_t nowMs, std::int64_t lifetimeMs);
  // Adds `client` to the askers of code `id` and keeps the code live for at least
  // `lifetimeMs` from now.
  void join(std::int64_t id, const std::string& client, std::int64_t nowMs, std::int64_t lifetimeMs);
  // Checks a code given by `client` for the number.
  CodeCheck check(const std::string& callingCode, const std::string& lineNumber, const std::string& client,
                  const std::string& code, std::int64_t nowMs, const CodeBudgets& budgets);

 private:
  Database& db_;
};

}  // namespace kwlserver
