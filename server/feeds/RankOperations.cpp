#include "server/feeds/RankOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/core/ApiReply.h"
#include "server/core/Database.h"
#include "server/core/ListPage.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr std::int64_t kHourMs = 3600LL * 1000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
constexpr std::int64_t kChinaOffsetMs = 8 * kHourMs;

// A page of a board: (user, amount) rows, most first, then by user.
struct Board {
  std::vector<std::pair<std::int64_t, std::int64_t>> rows;
  std::optional<ListPosition> next;
};

// Reads a page of `inner`, a query of "entry" (a user) and "amount" columns with the parameters `params`.
Board board(OperationContext& c, const std::string& inner, std::vector<SqlValue> params) {
  static const ListOrder order({{"amount", true}, {"entry", false}});
  const PageStart start = PageStart::of(c);
  std::string sql = "SELECT entry" + order.columns() + " FROM (" + inner + ") WHERE 1" + order.after(start, &params);
  sql += order.orderAndLimit(start, &params);
  auto rows = c.server.db.query(sql, params);
  Board out;
  out.next = order.trim(&rows, 1);
  for (const auto& row : rows) out.rows.emplace_back(row.integer(0), row.integer(1));
  return out;
}

// A page of the board's users, each with `field` set to its amount (when `field` is given).
ApiReply page(OperationContext& c, const Board& board, const char* key, const char* field) {
  std::vector<std::int64_t> ids;
  ids.reserve(board.rows.size());
  for (const auto& row : board.rows) ids.push_back(row.first);
  json users = ReplyViews::users(c.server, ids, c.userId);
  if (field && users.is_array()) {
    for (std::size_t i = 0; i < users.size() && i < board.rows.size(); ++i) users[i][field] = board.rows[i].second;
  }
  return ApiReply::page(json{{key, users}}, nextPagePath(c, board.next));
}

}  // namespace

std::int64_t RankOperations::dayStartMs(std::int64_t nowMs) {
  const std::int64_t local = nowMs + kChinaOffsetMs;
  const std::int64_t day = local >= 0 ? local / kDayMs : (local - kDayMs + 1) / kDayMs;
  return day * kDayMs - kChinaOffsetMs;
}

ApiReply RankOperations::mostLovedUsers(OperationContext& c) {
  const auto duration = Params::text(c.params, "duration");
  if (!duration) {
    return page(c, board(c, "SELECT id AS entry, n_like_received AS amount FROM users", {}),
                "users", nullptr);
  }
  std::int64_t spanMs = 0;
  if (*duration == "hour") spanMs = kHourMs;
  if (*duration == "day") spanMs = kDayMs;
  if (*duration == "week") spanMs = 7 * kDayMs;
  if (*duration == "month") spanMs = 30 * kDayMs;
  if (*duration == "year") spanMs = 365 * kDayMs;
  if (spanMs == 0) return ApiReply::badParameter("\"duration\" is one of hour, day, week, month, year");
  if (spanMs == kHourMs) {
    // An hour's like rows, read by time: fewer than the hour's rows the kept totals would
    // need besides their look-ups.
    return page(c,
                board(c,
                      "SELECT b.user_id AS entry, SUM(a.n_likes) AS amount FROM activities a JOIN broadcasts b ON b.id = a.broadcast_id "
                      "WHERE a.kind = 'like' AND a.created_ms >= ? AND a.user_id != b.user_id GROUP BY b.user_id",
                      {c.nowMs - spanMs}),
                "users", nullptr);
  }
  // Likes received since `since`: all a user received, less those by the end of the hour
  // before `since`'s hour (the kept running totals), less those of `since`'s hour that came
  // before it (read by time). Each page costs a look-up per user ever liked and at most an
  // hour of like rows, however many likes were ever made.
  const std::int64_t since = std::max<std::int64_t>(0, c.nowMs - spanMs);
  const std::int64_t hour = since / kHourMs;
  return page(c,
              board(c,
                    "SELECT entry, amount FROM ("
                    "SELECT r.receiver_id AS entry, r.total"
                    " - COALESCE((SELECT t.total FROM like_hours t WHERE t.receiver_id = r.receiver_id AND t.hour < ?"
                    " ORDER BY t.hour DESC LIMIT 1), 0) - COALESCE(e.n, 0) AS amount "
                    "FROM like_receivers r LEFT JOIN ("
                    "SELECT b.user_id AS receiver_id, SUM(a.n_likes) AS n FROM activities a JOIN broadcasts b ON b.id = a.broadcast_id "
                    "WHERE a.kind = 'like' AND a.created_ms >= ? AND a.created_ms < ? AND a.user_id != b.user_id "
                    "GROUP BY b.user_id) e ON e.receiver_id = r.receiver_id"
                    ") WHERE amount > 0",
                    {hour, hour * kHourMs, since}),
              "users", nullptr);
}

ApiReply RankOperations::mostSponsoringUsers(OperationContext& c) {
  const std::int64_t today = dayStartMs(c.nowMs);
  return page(c,
              board(c,
                    "SELECT sender_id AS entry, SUM(n_bars) AS amount FROM gifts WHERE created_ms >= ? AND created_ms < ? "
                    "GROUP BY sender_id",
                    {today - kDayMs, today}),
              "users", "n_sponsoring_bars");
}

ApiReply RankOperations::mostSponsoredUsers(OperationContext& c) {
  const std::int64_t today = dayStartMs(c.nowMs);
  return page(c,
              board(c,
                    "SELECT receiver_id AS entry, SUM(n_bars) AS amount FROM gifts WHERE created_ms >= ? AND created_ms < ? "
                    "GROUP BY receiver_id",
                    {today - kDayMs, today}),
              "users", "station_notes_generated");
}

ApiReply RankOperations::sponsors(OperationContext& c) {
  const std::int64_t subject = Params::integer(c.params, "user_id").value_or(c.user());
  const auto duration = Params::text(c.params, "duration").value_or("total");
  if (duration != "week") {
    // All time: the kept totals of each sender, not every gift ever given.
    return page(c, board(c, "SELECT sender_id AS entry, n_bars AS amount FROM gift_totals WHERE receiver_id = ?", {subject}),
                "sponsors", "n_sponsoring_bars");
  }
  return page(c,
              board(c,
                    "SELECT sender_id AS entry, SUM(n_bars) AS amount FROM gifts WHERE receiver_id = ? AND created_ms >= ? "
                    "GROUP BY sender_id",
                    {subject, c.nowMs - 7 * kDayMs}),
              "sponsors", "n_sponsoring_bars");
}

}  // namespace kwlserver
