#pragma once
// SMS verification codes for phone sign-in and binding. Every code sent to a number is a row
// of its own, kept as its hash and live until it expires or a code of the number is used: a
// new code never replaces or ends an earlier one. Each code records the clients that asked
// for it (clientOf: the request's address, an IPv6 address by its /64 network).
//
// A check compares the code given with every live code of the number (each compared in
// constant time) and an accepted code ends all of them. Wrong codes are counted twice:
// against the client, which has a budget of tries per number (a wrong code costs one try
// per live code it was compared with), and against the number. Once the number has taken
// its wrong codes of the hour from anyone, its codes are checked only for clients that
// asked for one of its live codes. Nobody's wrong codes end a code or refuse another
// client that asked for one, so the person holding the phone always gets in with a code
// sent to it. The counts live in the database (server/core/RateCounters.h), so they survive
// a restart. Callers hold the database's lock.
#include <cstdint>
#include <optional>
#include <string>

#include "server/core/RateCounters.h"

namespace kwlserver {

class Database;

enum class CodeCheck {
  unknown = 0,
  accepted,     // the number's live codes are now used up
  wrong,        // counted against the client's tries and the number's wrong codes
  none,         // the number has no live code (none sent, expired or used)
  spent,        // the client's tries for the number are spent: nothing was compared
  notAsked,     // the number took its wrong codes of the hour and this client asked for
                // none of its live codes: nothing was compared
};

struct CodeBudgets {
  RateLimit triesPerClient;     // live codes compared with wrong codes, per number and client
  RateLimit failuresPerNumber;  // wrong codes per number, from anyone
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
