#pragma once
// Fixed-window counters of what one caller may do in a while: the codes asked for a phone
// number or from an address, the wrong codes tried on a number, the likes that count toward
// a broadcaster's earnings, the contact numbers a user may match. A counter is a scope
// ("sms_number"), a subject within it ("86 13800138000") and the amount used in the window
// that began at window_start_ms; a window that has passed starts again from nothing. The
// counts live in the database, so they survive a restart and the codes they guard.
// Callers hold the database's lock and run in the operation's transaction.
#include <cstdint>
#include <string>

namespace kwlserver {

class Database;

struct RateLimit {
  std::int64_t limit = 0;     // the most a subject may use in one window
  std::int64_t windowMs = 0;  // the window's length
};

class RateCounters {
 public:
  explicit RateCounters(Database& db) : db_(db) {}

  // Takes up to `amount` from the subject's window and answers how much it got (0 when the
  // window is used up).
  std::int64_t take(const std::string& scope, const std::string& subject, const RateLimit& rate, std::int64_t amount,
                    std::int64_t nowMs);
  // What the subject has used of its current window.
  std::int64_t used(const std::string& scope, const std::string& subject, const RateLimit& rate, std::int64_t nowMs);
  // When the subject's current window ends (nowMs when it has none running).
  std::int64_t windowEndMs(const std::string& scope, const std::string& subject, const RateLimit& rate,
                           std::int64_t nowMs);
  // Forgets counters whose windows began before `beforeMs`.
  void removeStale(std::int64_t beforeMs);

 private:
  Database& db_;
};

}  // namespace kwlserver
