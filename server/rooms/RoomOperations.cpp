#include "server/rooms/RoomOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/RateCounters.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr int kFirstPollComments = 20;     // what a viewer entering the room sees of the past
constexpr int kPollItems = 200;            // the most items one poll carries
constexpr std::int64_t kChargeCommentBars = 1;
constexpr std::size_t kMaxCommentCharacters = 200;
constexpr std::int64_t kMaxLikesPerCall = 100;
constexpr std::int64_t kMaxHeartsPerCall = 30;
constexpr std::int64_t kMinuteMs = 60 * 1000;  // likes beyond these count but send no heart of their own
// What one user may add to rooms in a minute, whichever rooms: comments (a line every second
// and a half), like requests (a viewer's screen sends one every two seconds by default; this
// is four times that), and the rows of hearts they store (beyond them a request stores one
// heart carrying all its likes).
constexpr RateLimit kCommentsPerMinute{40, kMinuteMs};
constexpr RateLimit kLikeRequestsPerMinute{120, kMinuteMs};
constexpr RateLimit kHeartRowsPerMinute{300, kMinuteMs};

ApiReply activities(OperationContext& c) {
  auto id = Params::integer(c.params, "broadcast_id");
  if (!id) return ApiReply::badParameter("\"broadcast_id\" is required");
  auto b = c.server.broadcasts.find(*id);
  if (!b) return ApiReply::notFound("broadcast " + std::to_string(*id));
  const std::int64_t pollMs = c.server.config.activitiesPollMs;
  const std::int64_t last = c.server.activities.lastId(b->id);
  json comments = json::array(), likes = json::array();
  std::int64_t cursor = last;
  if (c.params.contains("timestamp") && !c.params["timestamp"].is_null()) {
    auto after = Params::integer(c.params, "timestamp");
    if (!after || *after < 0) return ApiReply::badParameter("\"timestamp\" must be the cursor of the last poll");
    const auto items = c.server.activities.after(b->id, std::min(*after, last), kPollItems);
    cursor = items.empty() ? std::min(*after, last) : items.back().id;
    // The items play out over the time to the next poll, as far apart as they happened.
    const std::int64_t base = items.empty() ? 0 : items.front().createdMs;
    for (const auto& item : items) {
      const std::int64_t offset = std::clamp<std::int64_t>(item.createdMs - base, 0, pollMs);
      if (item.kind == ActivityKind::comment) comments.push_back(ReplyViews::comment(c.server, item, offset));
      if (item.kind == ActivityKind::like) likes.push_back(ReplyViews::like(item, offset));
    }
  } else {
    for (const auto& item : c.server.activities.latestComments(b->id, kFirstPollComments)) {
      comments.push_back(ReplyViews::comment(c.server, item, 0));
    }
  }
  return ApiReply::ok({{"comments", comments}, {"likes", likes}, {"broadcast", ReplyViews::broadcast(c.server, *b, c.userId)}},
                      {{"n_next_fetch_ms", pollMs}, {"n_next_fetch_timestamp", cursor}});
}

ApiReply comment(OperationContext& c) {
  auto id = Params::integer(c.params, "broadcast_id");
  if (!id) return ApiReply::badParameter("\"broadcast_id\" is required");
  auto b = c.server.broadcasts.find(*id);
  if (!b) return ApiReply::notFound("broadcast " + std::to_string(*id));
  if (b->status == BroadcastStatus::stopped) return ApiReply::error(400, "broadcast_ended", "直播已结束");
  if (c.server.follows.isBlocking(b->userId, c.user())) return ApiReply::forbidden("你已被主播屏蔽");
  if (c.server.roomAdmins.isMuted(b->userId, c.user(), c.nowMs)) return ApiReply::forbidden("你已被主播禁言");
  const std::string body = Params::trimmed(Params::text(c.params, "body").value_or(""));
  if (body.empty()) return ApiReply::badParameter("评论不能为空");
  if (Params::characters(body) > kMaxCommentCharacters) return ApiReply::badParameter("评论不能超过200个字");
  const std::string type = Params::text(c.params, "type").value_or("text");
  if (type != "text" && type != "charge") return ApiReply::badParameter("\"type\" is \"text\" or \"charge\"");
  if (RateCounters(c.server.db).take("room_comments", std::to_string(c.user()), kCommentsPerMinute, 1, c.nowMs) < 1) {
    return ApiReply::error(429, "too_many_comments", "评论过于频繁，请稍后再试");
  }
  if (type == "charge" && !c.server.wallet.spendBars(c.user(), kChargeCommentBars, "paid comment", c.nowMs)) {
    return ApiReply::error(400, "insufficient_bars", "金条不足，请前往购置金条");
  }
  const std::int64_t commentId = c.server.activities.addComment(b->id, c.user(), type, body, "", c.nowMs);
  auto record = c.server.activities.find(commentId);
  return ApiReply::ok({{"comment", ReplyViews::comment(c.server, *record, 0)}});
}

ApiReply like(OperationContext& c) {
  auto id = Params::integer(c.params, "broadcast_id");
  if (!id) return ApiReply::badParameter("\"broadcast_id\" is required");
  auto b = c.server.broadcasts.find(*id);
  if (!b) return ApiReply::notFound("broadcast " + std::to_string(*id));
  if (b->status == BroadcastStatus::stopped) return ApiReply::error(400, "broadcast_ended", "直播已结束");
  // A viewer the broadcaster blocked is kept out of the room: their hearts show nowhere there.
  if (c.server.follows.isBlocking(b->userId, c.user())) return ApiReply::forbidden("你已被主播屏蔽");
  const std::int64_t count = std::clamp<std::int64_t>(Params::integer(c.params, "n_likes").value_or(1), 1, kMaxLikesPerCall);
  const std::int64_t color = std::clamp<std::int64_t>(Params::integer(c.params, "color_no").value_or(1), 0, 1000);
  RateCounters rates(c.server.db);
  const std::string viewer = std::to_string(c.user());
  if (rates.take("like_requests", viewer, kLikeRequestsPerMinute, 1, c.nowMs) < 1) {
    return ApiReply::error(429, "too_many_likes", "点赞过于频繁，请稍后再试");
  }
  // One heart at least, the others within the viewer's rows a minute.
  const std::int64_t hearts =
      std::max<std::int64_t>(1, rates.take("like_rows", viewer, kHeartRowsPerMinute, std::min(count, kMaxHeartsPerCall), c.nowMs));
  for (std::int64_t i = 0; i < hearts; ++i) {
    // The first heart carries the likes that send no heart of their own.
    c.server.activities.addLike(b->id, c.user(), color, c.nowMs, i == 0 ? count - hearts + 1 : 1);
  }
  c.server.broadcasts.addLikes(b->id, count);
  if (b->userId != c.user()) {
    c.server.users.addLikesReceived(b->userId, count);
    c.server.activities.addReceivedLikes(b->userId, count, c.nowMs);
  }
  // Every like shows. Only those given while the broadcast is live, within the viewer's rate
  // toward its broadcaster (a minute's and a day's, whichever of the broadcaster's broadcasts
  // they land on), may be exchanged for station notes: a broadcast costs nothing to make, so
  // a bound per broadcast would let a second account's taps be turned into cash.
  if (b->userId != c.user() && b->status == BroadcastStatus::live) {
    constexpr std::int64_t kDayMs = 24 * 60 * kMinuteMs;
    const std::string subject = std::to_string(c.user()) + " " + std::to_string(b->userId);
    const RateLimit perMinute{c.server.config.countedLikesPerViewerPerMinute, kMinuteMs};
    const RateLimit perDay{c.server.config.countedLikesPerViewerPerDay, kDayMs};
    RateCounters counters(c.server.db);
    const std::int64_t left =
        std::min(perMinute.limit - counters.used("counted_likes_minute", subject, perMinute, c.nowMs),
                 perDay.limit - counters.used("counted_likes_day", subject, perDay, c.nowMs));
    const std::int64_t counted = std::clamp<std::int64_t>(left, 0, count);
    if (counted > 0) {
      counters.take("counted_likes_minute", subject, perMinute, counted, c.nowMs);
      counters.take("counted_likes_day", subject, perDay, counted, c.nowMs);
      c.server.db.run("UPDATE users SET n_like_countable = n_like_countable + ? WHERE id = ?", {counted, b->userId});
    }
  }
  return ApiReply::ok(json::object());
}

}  // namespace

void RoomOperations::addTo(ApiRouter& router) {
  router.add("getBroadcastActivities", Access::signedIn, activities);
  router.markReading("getBroadcastActivities");  // every viewer's poll
  router.add("commentOnBroadcast", Access::signedIn, comment);
  router.add("likeBroadcast", Access::signedIn, like);
  router.add("getChargeCommentProduct", Access::signedIn, [](OperationContext&) {
    return ApiReply::ok({{"tips", "弹幕每条" + std::to_string(kChargeCommentBars) + "金条"},
                         {"sponsor_product", {{"n_bars", kChargeCommentBars}}}});
  });
}

}  // namespace kwlserver
