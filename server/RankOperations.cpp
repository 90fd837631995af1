#include "server/RankOperations.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "server/ApiReply.h"
#include "server/Database.h"
#include "server/OperationContext.h"
#include "server/Params.h"
#include "server/ReplyViews.h"
#include "server/ServerContext.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr std::int64_t kHourMs = 3600LL * 1000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
constexpr std::int64_t kChinaOffsetMs = 8 * kHourMs;
constexpr int kFetch = kPageSize + 1;

// (user, amount) rows of a board query whose last two parameters are LIMIT and OFFSET.
using Board = std::vector<std::pair<std::int64_t, std::int64_t>>;

Board board(OperationContext& c, const std::string& sql, std::vector<SqlValue> params) {
  params.emplace_back(std::int64_t{kFetch});
  params.emplace_back(std::int64_t{c.offset()});
  Board out;
  for (const auto& row : c.server.db.query(sql, params)) out.emplace_back(row.integer(0), row.integer(1));
  return out;
}

// A page of the board's users, each with `field` set to its amount (when `field` is given).
ApiReply page(OperationContext& c, Board rows, const char* key, const char* field) {
  const bool more = rows.size() > static_cast<std::size_t>(kPageSize);
  if (more) rows.resize(kPageSize);
  std::vector<std::int64_t> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) ids.push_back(row.first);
  json users = ReplyViews::users(c.server, ids, c.userId);
  if (field && users.is_array()) {
    for (std::size_t i = 0; i < users.size() && i < rows.size(); ++i) users[i][field] = rows[i].second;
  }
  return ApiReply::page(json{{key, users}}, more ? std::optional<std::string>(c.nextPagePath()) : std::nullopt);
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
    return page(c, board(c, "SELECT id, n_like_received FROM users ORDER BY n_like_received DESC, id LIMIT ? OFFSET ?", {}),
                "users", nullptr);
  }
  std::int64_t spanMs = 0;
  if (*duration == "hour") spanMs = kHourMs;
  if (*duration == "day") spanMs = kDayMs;
  if (*duration == "week") spanMs = 7 * kDayMs;
  if (*duration == "month") spanMs = 30 * kDayMs;
  if (*duration == "year") spanMs = 365 * kDayMs;
  if (spanMs == 0) return ApiReply::badParameter("\"duration\" is one of hour, day, week, month, year");
  return page(c,
              board(c,
                    "SELECT b.user_id, SUM(a.n_likes) AS n FROM activities a JOIN broadcasts b ON b.id = a.broadcast_id "
                    "WHERE a.kind = 'like' AND a.created_ms >= ? AND a.user_id != b.user_id "
                    "GROUP BY b.user_id ORDER BY n DESC, b.user_id LIMIT ? OFFSET ?",
                    {c.nowMs - spanMs}),
              "users", nullptr);
}

ApiReply RankOperations::mostSponsoringUsers(OperationContext& c) {
  const std::int64_t today = dayStartMs(c.nowMs);
  return page(c,
              board(c,
                    "SELECT sender_id, SUM(n_bars) AS bars FROM gifts WHERE created_ms >= ? AND created_ms < ? "
                    "GROUP BY sender_id ORDER BY bars DESC, sender_id LIMIT ? OFFSET ?",
                    {today - kDayMs, today}),
              "users", "n_sponsoring_bars");
}

ApiReply RankOperations::mostSponsoredUsers(OperationContext& c) {
  const std::int64_t today = dayStartMs(c.nowMs);
  return page(c,
              board(c,
                    "SELECT receiver_id, SUM(n_bars) AS bars FROM gifts WHERE created_ms >= ? AND created_ms < ? "
                    "GROUP BY receiver_id ORDER BY bars DESC, receiver_id LIMIT ? OFFSET ?",
                    {today - kDayMs, today}),
              "users", "station_notes_generated");
}

ApiReply RankOperations::sponsors(OperationContext& c) {
  const std::int64_t subject = Params::integer(c.params, "user_id").value_or(c.user());
  const auto duration = Params::text(c.params, "duration").value_or("total");
  const std::int64_t since = duration == "week" ? c.nowMs - 7 * kDayMs : 0;
  return page(c,
              board(c,
                    "SELECT sender_id, SUM(n_bars) AS bars FROM gifts WHERE receiver_id = ? AND created_ms >= ? "
                    "GROUP BY sender_id ORDER BY bars DESC, sender_id LIMIT ? OFFSET ?",
                    {subject, since}),
              "sponsors", "n_sponsoring_bars");
}

}  // namespace kwlserver
