/*
 * Answers the earnings requests of the signed-in user by reading sums and counters from the
 * database and, for an exchange or a cash-out, moving value through the wallet. The two changing
 * money operations share one path: check the request id, answer a repeat from money_requests, test
 * the gates, write, then store the reply. Time sums go through periodSums, which cuts time into
 * half-open UTC ranges, and cashoutState feeds both the page that shows the limit and the
 * operation that enforces it. The record lists page through station_note_entries by descending id.
 */
#include "server/money/EarningsOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>

#include "server/accounts/VideoCertificateStore.h"
#include "server/core/ApiReply.h"
#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/ListPage.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"

namespace kwlserver {

using nlohmann::json;

namespace {

// Milliseconds, the unit of every created_ms and nowMs here. The LL makes the product 64-bit from
// its first factor.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// Starts (ms) of today, yesterday, this month and last month, in UTC.
struct Periods {
  // Each value is the first millisecond of its period, so one period's start also serves as the
  // exclusive end of the period before it.
  std::int64_t today, yesterday, thisMonth, lastMonth;
};

// Works on UTC days of fixed length, so subtracting kDayMs gives yesterday exactly. Months differ
// in length and therefore go through the calendar functions.
Periods periodsAt(std::int64_t nowMs) {
  // The doubled remainder keeps the result in 0 to kDayMs - 1 even for a negative time. For
  // 1700000000000 the remainder is 80000000, so today starts at 1699920000000; for -1 it is
  // 86399999, giving -86400000 rather than 0.
  const std::int64_t today = nowMs - ((nowMs % kDayMs) + kDayMs) % kDayMs;
  std::time_t t = static_cast<std::time_t>(today / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // The hour, minute and second are already zero because `t` is a midnight, so setting the day to
  // 1 is enough to reach the month's start.
  tm.tm_mday = 1;
  const std::int64_t thisMonth = static_cast<std::int64_t>(timegm(&tm)) * 1000;
  // In January this makes the month -1, which timegm normalizes to December of the year before. It
  // has to follow the computation of thisMonth, which reads the same tm.
  tm.tm_mon -= 1;
  const std::int64_t lastMonth = static_cast<std::int64_t>(timegm(&tm)) * 1000;
  return {today, today - kDayMs, thisMonth, lastMonth};
}

// Sums of `sum` (over a start and an end) over the four periods.
template <typename Sum>
json periodSums(const Sum& sum, std::int64_t nowMs, const std::string& prefix) {
  // The periods are taken once, so all four sums agree on where a day or month begins even though
  // they are separate queries.
  const Periods p = periodsAt(nowMs);
  // Ends are exclusive. This month therefore runs to nowMs + 1, which still counts an entry
  // written in the current millisecond, and last month stops exactly where this month starts, so
  // no entry falls into both.
  return {{prefix + "today", sum(p.today, p.today + kDayMs)},
          {prefix + "yesterday", sum(p.yesterday, p.today)},
          {prefix + "this_month", sum(p.thisMonth, nowMs + 1)},
          {prefix + "last_month", sum(p.lastMonth, p.thisMonth)}};
}

// Sums of `sql` (which takes the user, a start and an end) over the four periods.
json periodSums(Database& db, const std::string& sql, std::int64_t user, std::int64_t nowMs, const std::string& prefix) {
  // Binds user, start and end in that order, so the three placeholders of `sql` must appear in the
  // same order.
  return periodSums([&](std::int64_t from, std::int64_t to) { return db.queryInteger(sql, {user, from, to}); }, nowMs,
                    prefix);
}

// The lifetime counter on the user row, including likes that likesExchangeable leaves out; the two
// figures need not agree.
std::int64_t likesReceived(Database& db, std::int64_t user) {
  return db.queryInteger("SELECT n_like_received FROM users WHERE id = ?", {user});
}

// Received likes that count toward the exchange (those within the rate per viewer and
// broadcast, RoomOperations) less those already exchanged.
std::int64_t likesExchangeable(Database& db, std::int64_t user) {
  // The floor at 0 keeps a negative difference out of the replies and the comparisons: 95
  // countable less 100 exchanged reads as 0, not -5.
  return std::max<std::int64_t>(
      0, db.queryInteger("SELECT n_like_countable - n_likes_exchanged FROM users WHERE id = ?", {user}));
}

// Experience: one point per gold bar spent.
const char* kExpSql =
    "SELECT COALESCE(-SUM(delta), 0) FROM balance_entries WHERE user_id = ? AND delta < 0 AND created_ms >= ? "
    "AND created_ms < ?";

// Experience needed to reach a level: 0, 100, 400, 900 and so on. The gaps widen by 200 each time,
// and level 0 starts at 0, so every non-negative total has a level.
std::int64_t levelStart(std::int64_t level) { return 100 * level * level; }

// The stored reply of a repeated request, or nothing; `request` is the parameter's text.
std::optional<ApiReply> repeated(OperationContext& c, const std::optional<std::string>& request) {
  // A request without an identifier is handled as new each time, so sending it twice performs it
  // twice.
  if (!request) return std::nullopt;
  // The key joins user, operation and identifier, so the same identifier under another operation
  // or from another user does not match.
  auto row = c.server.db.queryOne("SELECT reply FROM money_requests WHERE user_id = ? AND operation = ? AND request_id = ?",
                                  {c.user(), c.operation, *request});
  if (!row) return std::nullopt;
  return ApiReply::ok(json::parse(row->text(0), nullptr, false));
}

// Called as the last step of a successful operation. Refusals return earlier and are not stored,
// so a refused request may be sent again with the same identifier once its cause is gone.
ApiReply remembered(OperationContext& c, const std::optional<std::string>& request, const json& data) {
  if (request) {
    c.server.db.run("INSERT INTO money_requests (user_id, operation, request_id, reply, created_ms) VALUES (?, ?, ?, ?, ?)",
                    {c.user(), c.operation, *request, data.dump(), c.nowMs});
  }
  return ApiReply::ok(data);
}

// "request_id": absent, or 1 to 64 characters.
std::optional<ApiReply> badRequestId(const OperationContext& c, std::optional<std::string>& request) {
  // Also hands the text back through `request`. It must run before repeated() and remembered(),
  // which both work from that value.
  request = Params::text(c.params, "request_id");
  if (request && (request->empty() || request->size() > 64)) return ApiReply::badParameter("\"request_id\" is 1 to 64 characters");
  return std::nullopt;
}

// What a cash-out depends on, gathered in one place so that the displayed limit and the enforced
// one come from the same rule.
struct CashoutState {
  bool phone = false, wechat = false;
  std::int64_t notes = 0;  // cashable: the notes that bars somebody paid for became
  // Whole yuan, rounded down: at 10 notes per yuan, 47 notes give 4 yuan and 7 notes stay behind.
  std::int64_t yuan() const { return notes / kStationNotesPerYuan; }
};

// Reads everything anew on each call and keeps nothing between requests, so a phone or account
// bound a moment ago counts at once.
CashoutState cashoutState(OperationContext& c) {
  auto& db = c.server.db;
  CashoutState s;
  s.phone = db.queryInteger("SELECT COUNT(*) FROM users WHERE id = ? AND line_number IS NOT NULL", {c.user()}) > 0;
  s.wechat = db.queryInteger("SELECT COUNT(*) FROM social_accounts WHERE user_id = ? AND site = 'wechat'", {c.user()}) > 0;
  // The cashable part, not the full balance that getMyStationNotes reports as available; using the
  // full balance would offer money for free notes.
  s.notes = c.server.wallet.cashableStationNotes(c.user());
  return s;
}

}  // namespace

void EarningsOperations::addTo(ApiRouter& router) {
  router.add("getMyStationNotes", Access::signedIn, [](OperationContext& c) {
    auto& db = c.server.db;
    // Only positive entries of the three earning channels count as generated, so notes spent or
    // cashed out do not lower the figure. COALESCE turns the NULL of an empty sum into 0.
    const char* sql = "SELECT COALESCE(SUM(delta), 0) FROM station_note_entries WHERE user_id = ? AND delta > 0 AND "
                      "channel IN ('gift', 'likes', 'opening') AND created_ms >= ? AND created_ms < ?";
    json data = periodSums(db, sql, c.user(), c.nowMs, "station_notes_generated_");
    data["station_notes_available"] = c.server.wallet.stationNotes(c.user());
    // The same filter without a time range. Keep its channel list equal to the one above, or the
    // total and the periods stop matching.
    data["station_notes_generated"] = db.queryInteger(
        "SELECT COALESCE(SUM(delta), 0) FROM station_note_entries WHERE user_id = ? AND delta > 0 AND channel IN "
        "('gift', 'likes', 'opening')",
        {c.user()});
    data["tip"] = "台券来自礼物与赞，可兑换金条或提现。";
    return ApiReply::ok(data);
  });

  router.add("getMyReceivedLikes", Access::signedIn, [](OperationContext& c) {
    auto& db = c.server.db;
    // Others' likes only, every like of a request (ActivityStore keeps them per day).
    json data = periodSums([&](std::int64_t from, std::int64_t to) { return c.server.activities.receivedLikes(c.user(), from, to); },
                           c.nowMs, "n_likes_received_");
    // Read once and used for two fields, so the likes shown and the notes they would yield agree.
    const std::int64_t exchangeable = likesExchangeable(db, c.user());
    data["n_likes_received"] = likesReceived(db, c.user());
    data["n_likes_exchangeable"] = exchangeable;
    data["n_likes_per_station_note"] = kLikesPerStationNote;
    // Two exchanges in a row: 10 likes per note times 10 notes per yuan makes 100 likes per yuan.
    data["n_likes_per_cny"] = kLikesPerStationNote * kStationNotesPerYuan;
    // Rounded down as in exchangeLikes: 57 likes allow 5 notes.
    data["n_max_station_notes"] = exchangeable / kLikesPerStationNote;
    data["tip"] = "每" + std::to_string(kLikesPerStationNote) + "个赞可升级为1台券。";
    return ApiReply::ok(data);
  });

  router.add("exchangeLikes", Access::signedIn, [](OperationContext& c) {
    std::optional<std::string> request;
    if (auto bad = badRequestId(c, request)) return *bad;
    // Comes before the checks below, since the first run has already used up likes; a repeat would
    // otherwise be refused for too few instead of getting its first reply.
    if (auto again = repeated(c, request)) return *again;
    const auto likes = Params::integer(c.params, "n_likes");
    if (!likes || *likes <= 0) return ApiReply::badParameter("\"n_likes\" is a whole number above 0");
    auto& db = c.server.db;
    if (db.queryInteger("SELECT COUNT(*) FROM users WHERE id = ? AND line_number IS NOT NULL", {c.user()}) == 0) {
      return ApiReply::error(400, "phone_required", "兑换前，请告知您的手机号");
    }
    // Compares the number asked for, not the rounded one: with 57 exchangeable, a request for 58
    // is refused although it would use only 50.
    if (*likes > likesExchangeable(db, c.user())) return ApiReply::error(400, "not_enough_likes", "可兑换的赞不足");
    const std::int64_t notes = *likes / kLikesPerStationNote;
    // Fewer than 10 likes make no note, and without this check a request for 9 would succeed and
    // change nothing.
    if (notes == 0) return ApiReply::error(400, "not_enough_likes", "需要更多的赞");
    const std::int64_t used = notes * kLikesPerStationNote;  // the rest stays exchangeable
    // Counts only the likes that became notes. A request for 57 gives 5 notes and adds 50 here,
    // leaving 7 for a later exchange.
    db.run("UPDATE users SET n_likes_exchanged = n_likes_exchanged + ? WHERE id = ?", {used, c.user()});
    c.server.wallet.addLikeNotes(c.user(), notes, used, c.nowMs);  // free notes: nobody paid for likes
    return remembered(c, request, {{"n_station_notes", notes}, {"n_likes", used}});
  });

  router.add("readCashout", Access::signedIn, [](OperationContext& c) {
    // The notes figure is rebuilt from whole yuan, so it shows what a cash-out of the full amount
    // takes: with 47 cashable notes the reply says 4 yuan and 40 notes.
    const CashoutState s = cashoutState(c);
    return ApiReply::ok({{"bind_phonenumber", s.phone},
                         {"bind_wechat", s.wechat},
                         {"cashout_amount", s.yuan()},
                         {"station_note_cashout_amount", s.yuan() * kStationNotesPerYuan},
                         {"tips", "每" + std::to_string(kStationNotesPerYuan) + "台券可提现1元，以整元计。"}});
  });

  // Binding a social account to the signed-in user (the cash-out needs WeChat): only the
  // server's configured test accounts verify, and an account bound to another user stays.
  router.add("bindOauth", Access::signedIn, [](OperationContext& c) {
    const auto site = Params::text(c.params, "site").value_or("");
    const auto uid = Params::text(c.params, "site_user_uid").value_or("");
    const auto token = Params::text(c.params, "access_token").value_or("");
    const auto& accounts = c.server.config.socialAccounts;
    auto account = accounts.find(site);
    // The site test stands first because the others dereference the iterator. All three failures
    // get one reply, which does not tell which value was wrong.
    if (account == accounts.end() || account->second.uid != uid || account->second.accessToken != token) {
      return ApiReply::error(400, "unknown_account", "无法验证该账号");
    }
    // Binding the same account again by its present owner passes, so a repeated request is not
    // refused.
    if (auto owner = c.server.users.findBySocial(site, uid); owner && *owner != c.user()) {
      return ApiReply::error(400, "account_taken", "该账号已绑定其他用户");
    }
    c.server.users.linkSocial(site, uid, c.user());
    return ApiReply::ok({{"me", ReplyViews::me(c.server, c.user())}});
  });

  router.add("cashoutRevenue", Access::signedIn, [](OperationContext& c) {
    std::optional<std::string> request;
    if (auto bad = badRequestId(c, request)) return *bad;
    // Answered ahead of the gates and the limit, because the first run has already lowered the
    // cashable notes and a repeat could fail the limit test.
    if (auto again = repeated(c, request)) return *again;
    const auto amount = Params::integer(c.params, "amount");
    if (!amount || *amount <= 0) return ApiReply::badParameter("\"amount\" is a whole number of yuan above 0");
    const auto app = Params::text(c.params, "wechat_app_id");
    if (!app || app->empty() || app->size() > 64) return ApiReply::badParameter("\"wechat_app_id\" is required");
    const CashoutState s = cashoutState(c);
    // The gates run in a fixed order and the first unmet one is reported, so the user is led
    // through them one at a time: phone, WeChat, identity, then amount.
    if (!s.phone) return ApiReply::error(400, "phone_required", "提现前，请告知您的手机号");
    if (!s.wechat) return ApiReply::error(400, "wechat_required", "提现前，需要绑定您的微信账号");
    // The video check is nested here, so it applies only when the real-name check is required too.
    // A missing certificate and one with any status but "approved" are treated alike.
    if (c.server.config.realNameRequired) {
      const auto cert = c.server.verifications.certificate(c.user());
      if (!cert || cert->status != "approved") return ApiReply::error(400, "verification_required", "提现，需进行实名认证");
      // The video check counts together with the real-name check, as the bindings say.
      if (c.server.config.videoCertificateRequired) {
        const auto video = VideoCertificateStore(c.server.db).find(c.user());
        if (!video || video->status != "approved") {
          return ApiReply::error(400, "video_verification_required", "提现，需进行视频问答");
        }
      }
    }
    // Compares in whole yuan: with 47 cashable notes the limit is 4, so 5 is refused.
    if (*amount > s.yuan()) return ApiReply::error(400, "over_limit", "超出可提取额度");
    const std::int64_t notes = *amount * kStationNotesPerYuan;
    // The wallet has the last word on the balance. This step must precede the cashouts row, so
    // that a refusal leaves no record of a payment whose notes were not taken.
    if (!c.server.wallet.takeCashableStationNotes(c.user(), notes, c.nowMs)) {
      return ApiReply::error(400, "over_limit", "超出可提取额度");
    }
    c.server.db.run("INSERT INTO cashouts (user_id, amount, station_notes, wechat_app_id, created_ms) VALUES (?, ?, ?, ?, ?)",
                    {c.user(), *amount, notes, *app, c.nowMs});
    c.server.log.info("wallet", "user " + std::to_string(c.user()) + " cashed out " + std::to_string(*amount) + " yuan");
    return remembered(c, request, {{"amount", *amount}, {"station_notes", notes}});
  });

  router.add("getMyExperiencePoints", Access::signedIn, [](OperationContext& c) {
    auto& db = c.server.db;
    // Periods are summed from the balance entries, while the total below comes from the counter on
    // the user row.
    json data = periodSums(db, kExpSql, c.user(), c.nowMs, "exp_generated_");
    // The total is kept as bars are spent, and the users counted per level and per
    // experience (Schema, step 31): the users below are those of the lower levels and those of
    // this level with less, whatever the number of users.
    const std::int64_t exp = db.queryInteger("SELECT n_exp FROM users WHERE id = ?", {c.user()});
    // Climbs until the next level's start exceeds the total: 450 points pass 100 and 400 but not
    // 900, so the level is 2. The bound of 1000 limits the loop for very large totals.
    std::int64_t level = 0;
    while (levelStart(level + 1) <= exp && level < 1000) ++level;
    const std::int64_t users = db.queryInteger("SELECT COALESCE(SUM(n_users), 0) FROM experience_levels");
    // Whole levels below come from one table and the part of the user's own level from the other.
    // At 450 points that is levels 0 and 1, plus users with 400 to 449; users with equal points
    // are not counted as lower.
    const std::int64_t lower =
        db.queryInteger("SELECT COALESCE(SUM(n_users), 0) FROM experience_levels WHERE level < ?", {level}) +
        db.queryInteger("SELECT COALESCE(SUM(n_users), 0) FROM experience_counts WHERE exp >= ? AND exp < ?",
                        {levelStart(level), exp});
    data["exp"] = exp;
    data["user_level"] = level;
    data["exp_of_user_level"] = levelStart(level);
    data["exp_of_next_level"] = levelStart(level + 1);
    // A fraction from 0 to 1, despite the key's name. The user is left out of the divisor: 3 lower
    // users among 5 give 3 / 4 = 0.75. A lone user gets 0.0, which also avoids dividing by zero.
    data["percentage_of_lower_users"] = users > 1 ? static_cast<double>(lower) / static_cast<double>(users - 1) : 0.0;
    data["tip"] = "每花费1根金条获得1点经验值。";
    return ApiReply::ok(data);
  });

  router.markReading("getMyExperiencePoints");

  router.add("getMyLikeToStationNotes", Access::signedIn, [](OperationContext& c) {
    json list = json::array();
    static const ListOrder order({{"id", true}});  // newest first
    const PageStart start = PageStart::of(c);
    // The user id goes in first because its placeholder comes first in the SQL. The order's
    // helpers receive the same vector, so the calls must stay in the order of the text they add.
    std::vector<SqlValue> params{c.user()};
    std::string sql = "SELECT id, delta, n_likes, created_ms FROM station_note_entries WHERE user_id = ? AND channel = 'likes'" +
                      order.after(start, &params);
    sql += order.orderAndLimit(start, &params);
    auto rows = c.server.db.query(sql, params);
    // Must run before the loop, since it may change `rows`, and it yields the position from which
    // the next page's path is made.
    const auto next = order.trim(&rows, 0);  // the key is the row's id, column 0
    for (const auto& row : rows) {
      list.push_back({{"id", row.integer(0)},
                      {"user_id", c.user()},
                      {"source_type", "likes"},
                      {"source_type_description", "赞兑换台券"},
                      {"station_note", row.integer(1)},
                      {"revenue", std::to_string(row.integer(1))},
                      {"extra", {{"n_likes", row.integer(2)}}},
                      {"created_on", ReplyViews::serverDate(row.integer(3))}});
    }
    return ApiReply::page({{"deposits", list}}, nextPagePath(c, next));
  });

  router.add("getMyTransactionRecords", Access::signedIn, [](OperationContext& c) {
    // Display names by channel; a channel added to the ledger needs an entry here to be shown with
    // a description.
    static const std::map<std::string, std::string> kNames = {{"gift", "收到礼物"},   {"likes", "赞兑换台券"},
                                                              {"bar_purchase", "兑换金条"}, {"cashout", "微信提现"},
                                                              {"opening", "期初余额"}};
    json list = json::array();
    static const ListOrder order({{"id", true}});  // newest first
    const PageStart start = PageStart::of(c);
    std::vector<SqlValue> params{c.user()};
    // Takes all channels and both signs, unlike the generated sums, so spending and cash-outs
    // appear beside earnings.
    std::string sql = "SELECT id, delta, channel, created_ms FROM station_note_entries WHERE user_id = ?" +
                      order.after(start, &params);
    sql += order.orderAndLimit(start, &params);
    auto rows = c.server.db.query(sql, params);
    const auto next = order.trim(&rows, 0);  // the key is the row's id, column 0
    for (const auto& row : rows) {
      const std::string channel = row.text(2);
      // The amount keeps the ledger's sign. A channel without a display name is shown under its
      // raw name, which avoids the exception that at() throws for an unknown key.
      list.push_back({{"id", row.integer(0)},
                      {"channel", channel},
                      {"channel_description", kNames.count(channel) ? kNames.at(channel) : channel},
                      {"status", "settled"},
                      {"station_note_amount", row.integer(1)},
                      {"created_on", ReplyViews::serverDate(row.integer(3))}});
    }
    return ApiReply::page({{"transaction_records", list}}, nextPagePath(c, next));
  });
}

}  // namespace kwlserver
