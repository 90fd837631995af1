#include "server/core/RateCounters.h"

#include <algorithm>

#include "server/core/Database.h"

namespace kwlserver {

namespace {

struct Window {
  std::int64_t startMs = 0;
  std::int64_t used = 0;
};

// The subject's running window, or an empty one starting now. A request timed a little before
// the window began (it waited for the lock while a later one opened the window) counts in it;
// only a window more than its length ahead (the clock went back) starts again.
Window current(Database& db, const std::string& scope, const std::string& subject, const RateLimit& rate,
               std::int64_t nowMs) {
  auto row = db.queryOne("SELECT window_start_ms, used FROM rate_counters WHERE scope = ? AND subject = ?",
                         {scope, subject});
  if (!row || row->integer(0) + rate.windowMs <= nowMs || row->integer(0) > nowMs + rate.windowMs) return {nowMs, 0};
  return {row->integer(0), row->integer(1)};
}

}  // namespace

std::int64_t RateCounters::take(const std::string& scope, const std::string& subject, const RateLimit& rate,
                                std::int64_t amount, std::int64_t nowMs) {
  const Window w = current(db_, scope, subject, rate, nowMs);
  const std::int64_t granted = std::clamp<std::int64_t>(rate.limit - w.used, 0, std::max<std::int64_t>(amount, 0));
  if (granted == 0 && w.used > 0) return 0;
  db_.run("INSERT INTO rate_counters (scope, subject, window_start_ms, used) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (scope, subject) DO UPDATE SET window_start_ms = excluded.window_start_ms, used = excluded.used",
          {scope, subject, w.startMs, w.used + granted});
  return granted;
}

std::int64_t RateCounters::used(const std::string& scope, const std::string& subject, const RateLimit& rate,
                                std::int64_t nowMs) {
  return current(db_, scope, subject, rate, nowMs).used;
}

std::int64_t RateCounters::windowEndMs(const std::string& scope, const std::string& subject, const RateLimit& rate,
                                       std::int64_t nowMs) {
  const Window w = current(db_, scope, subject, rate, nowMs);
  return w.used > 0 ? w.startMs + rate.windowMs : nowMs;
}

void RateCounters::removeStale(std::int64_t beforeMs) {
  db_.run("DELETE FROM rate_counters WHERE window_start_ms < ?", {beforeMs});
}

}  // namespace kwlserver
