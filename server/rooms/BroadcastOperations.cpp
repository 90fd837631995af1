/*
 * Registers the calls of a live broadcast's life on the router: create, update, start, ping, join,
 * leave and stop, with the reads and callbacks around them. Most handlers pass through onBroadcast
 * or onOwnBroadcast, which find the record and refuse the call before the handler's own code runs.
 * State lives in the server's stores, reached through the OperationContext. Stopping has two
 * halves: the row is changed within the operation, while the stream's publisher is dropped by work
 * hung on the reply's afterUnlock. Whatever stops broadcasts therefore has to collect their ids
 * and return through endPublicationsAfterCommit.
 */
#include "server/rooms/BroadcastOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include <variant>

#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/RateCounters.h"
#include "server/core/ReplyViews.h"
#include "server/core/Secrets.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/core/SocialStore.h"
#include "server/feeds/FeedOperations.h"
#include "server/rooms/RoomEvents.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr const char* kLog = "broadcast";
constexpr std::int64_t kWeekMs = 7LL * 24 * 3600 * 1000;

// The broadcast named by "broadcast_id", or the reply refusing the call.
std::variant<BroadcastRecord, ApiReply> broadcastOf(OperationContext& c) {
  auto id = Params::integer(c.params, "broadcast_id");
  if (!id) return ApiReply::badParameter("\"broadcast_id\" is required");
  auto b = c.server.broadcasts.find(*id);
  if (!b) return ApiReply::notFound("broadcast " + std::to_string(*id));
  return *b;
}

// Calls f only when the broadcast was found; otherwise the refusal is the reply. The record f
// receives is a local copy read before f runs: it does not show changes f makes through the
// stores, and a reference to it must not be kept past the call.
template <class F>
ApiReply onBroadcast(OperationContext& c, F&& f) {
  auto b = broadcastOf(c);
  if (auto* refusal = std::get_if<ApiReply>(&b)) return *refusal;
  return f(std::get<BroadcastRecord>(b));
}

// As onBroadcast, for the broadcaster's own calls.
template <class F>
ApiReply onOwnBroadcast(OperationContext& c, F&& f) {
  // A missing broadcast is answered as not found before ownership is looked at, so the forbidden
  // reply goes only to callers who named an existing broadcast of someone else.
  return onBroadcast(c, [&](const BroadcastRecord& b) {
    if (b.userId != c.user()) return ApiReply::forbidden("only the broadcaster may do this");
    return f(b);
  });
}

// Takes the id and not a record, so that a handler which has just changed the broadcast replies
// with its new state.
json broadcastData(OperationContext& c, std::int64_t id) {
  return {{"broadcast", ReplyViews::broadcast(c.server, id, c.userId)}};
}

// Without an owner both lists stay empty arrays, so the reply keeps the same fields whether or not
// there is a broadcast.
json withSponsors(OperationContext& c, json broadcast, std::optional<std::int64_t> owner) {
  json data = {{"broadcast", std::move(broadcast)}, {"top_sponsors", json::array()}, {"week_top_sponsors", json::array()}};
  if (owner) {
    data["top_sponsors"] = ReplyViews::users(c.server, c.server.gifts.topSponsors(*owner, std::nullopt, 3, 0), c.userId);
    // The week is the seven days before this call, not a calendar week.
    data["week_top_sponsors"] =
        ReplyViews::users(c.server, c.server.gifts.topSponsors(*owner, c.nowMs - kWeekMs, 3, 0), c.userId);
  }
  return data;
}

// Serves both startBroadcast and resumeBroadcast. When the store declines the start, the caller is
// told that the broadcast has ended.
ApiReply start(OperationContext& c) {
  return onOwnBroadcast(c, [&](const BroadcastRecord& b) {
    if (!c.server.broadcasts.start(b.id, c.nowMs)) return ApiReply::error(400, "broadcast_ended", "直播已结束");
    c.server.log.info(kLog, "broadcast " + std::to_string(b.id) + " is live");
    return ApiReply::ok(broadcastData(c, b.id));
  });
}

ApiReply acknowledge(OperationContext&) { return ApiReply::ok(json::object()); }

// The playback statistics of a leave: the fields the player reports, each a number or a
// short text (the DNS answers a short list of them); anything else is dropped, and so is a
// field that would take the whole past kMaxStatisticsBytes.
json leaveStatistics(const json& params) {
  constexpr std::size_t kMaxStatisticsBytes = 1024;
  static const char* const kFields[] = {"model_name",    "play_url",      "link_state",      "stream_id",
                                        "play_state",    "stream_host",   "extern_ip",       "dns",
                                        "network",       "network_speed", "loading_time",    "playing_time",
                                        "buffering_count", "buffering_time", "timestamp"};
  constexpr std::size_t kMaxText = 256, kMaxList = 8;
  // Objects, nulls and nested lists fail this test. It also judges the members of a list, so one
  // unsuitable member drops that whole field.
  auto small = [](const json& v) {
    return v.is_number() || v.is_boolean() || (v.is_string() && v.get_ref<const std::string&>().size() <= kMaxText);
  };
  json kept = json::object();
  for (const char* field : kFields) {
    auto it = params.find(field);
    if (it == params.end()) continue;
    if (small(*it)) {
      kept[field] = *it;
    } else if (it->is_array() && it->size() <= kMaxList && std::all_of(it->begin(), it->end(), small)) {
      kept[field] = *it;
    } else {
      continue;
    }
    // The size is that of the whole JSON text, names and quotes included, measured after the field
    // is added. With four plain texts of 256 bytes first, model_name, play_url and link_state make
    // 815 bytes, stream_id would make 1086 and is taken out again, and a play_state of 1 still
    // fits at 830. Fields earlier in kFields thus have precedence, but a small later one can get
    // in after a large one was dropped.
    if (kept.dump().size() > kMaxStatisticsBytes) kept.erase(field);
  }
  return kept;
}

}  // namespace

ApiReply BroadcastOperations::endPublicationsAfterCommit(OperationContext& c, std::vector<std::int64_t> broadcastIds,
                                                         ApiReply reply) {
  // With nothing to end, or no hook to end it with, the reply goes back untouched, including any
  // afterUnlock it already had.
  if (broadcastIds.empty() || !c.server.endPublication) return reply;
  // The work the reply waited for before, and the answer when there was none.
  std::function<ApiReply()> then = std::move(reply.afterUnlock);
  // The copy is taken after the earlier work was moved out. A moved-from std::function has an
  // unspecified state, so it is cleared explicitly and the final answer carries no further work.
  ApiReply answer = reply;
  answer.afterUnlock = nullptr;
  // The closure runs after this operation has returned, so it owns its ids, hook and answer and
  // does not capture the context. The log is held by address and must outlive the closure.
  reply.afterUnlock = [end = c.server.endPublication, log = &c.server.log, ids = std::move(broadcastIds),
                       then = std::move(then), answer = std::move(answer)]() {
    for (const auto id : ids) {
      // A failed end is logged and the loop goes on: it neither holds back the remaining ids nor
      // changes the reply.
      if (!end(id)) {
        log->warning(kLog, "broadcast " + std::to_string(id) +
                               ": nginx was not told to drop its publisher; its viewers are let go all the same");
      }
    }
    // Earlier work runs last and its answer becomes the reply; the stored answer is used only when
    // there was none.
    return then ? then() : answer;
  };
  return reply;
}

// Appends to ids the broadcasts still being published that belong to this user, whatever their
// status in the database. Ids already in the list are skipped, so a caller may pass those it has
// just stopped without ending one twice. A published id without a row is passed over. Without the
// publishedBroadcasts hook the list stays as it was.
void BroadcastOperations::addPublicationsOf(OperationContext& c, std::int64_t userId, std::vector<std::int64_t>& ids) {
  if (!c.server.publishedBroadcasts) return;
  for (const auto published : c.server.publishedBroadcasts()) {
    if (std::find(ids.begin(), ids.end(), published) != ids.end()) continue;
    const auto b = c.server.broadcasts.find(published);
    if (b && b->userId == userId) ids.push_back(published);
  }
}

void BroadcastOperations::addTo(ApiRouter& router) {
  // The order matters: ban, rate, stopping the old broadcasts, collecting their streams, then
  // creating. The new row is made after the collecting, so its id can't end up among the streams
  // to be dropped.
  router.add("createBroadcast", Access::signedIn, [](OperationContext& c) {
    if (c.server.roomAdmins.isBanned(c.user())) return ApiReply::forbidden("你已被禁止直播");
    // A broadcast costs its maker nothing, so making them has a rate of its own; it is checked
    // before the broadcast that runs is stopped for the new one.
    const RateLimit hourly{c.server.config.broadcastsPerUserPerHour, 3600LL * 1000};
    if (RateCounters(c.server.db).take("broadcasts", std::to_string(c.user()), hourly, 1, c.nowMs) < 1) {
      return ApiReply::error(429, "too_many_broadcasts", "开播过于频繁，请稍后再试");
    }
    std::vector<std::int64_t> stopped = c.server.broadcasts.stopAllOf(c.user(), c.nowMs);
    for (auto old : stopped) {
      c.server.log.info(kLog, "broadcast " + std::to_string(old) + " stopped: its broadcaster created another");
    }
    // What still publishes of them ends with them, also of a broadcast stopped before.
    addPublicationsOf(c, c.user(), stopped);
    // The credential reaches the client once, in this reply; the database keeps its hash.
    const std::string credential = Secrets::randomHex(16);
    // The hash covers the bare hex text. The "kwl:" in the reply's credential is added afterwards
    // and is not part of what was hashed, and the push address is likewise built from the bare
    // text.
    const std::int64_t id = c.server.broadcasts.create(c.user(), Secrets::hash(credential), c.nowMs);
    // Without a pushUrl hook the reply still has the field, as an empty text.
    const std::string pushUrl = c.server.urls.pushUrl ? c.server.urls.pushUrl(id, credential) : std::string();
    c.server.log.info(kLog, "user " + std::to_string(c.user()) + " created broadcast " + std::to_string(id));
    return endPublicationsAfterCommit(c, std::move(stopped),
                                      ApiReply::ok({{"broadcast", ReplyViews::broadcast(c.server, id, c.userId)},
                                                    {"credential", "kwl:" + credential},
                                                    {"push_url", pushUrl},
                                                    {"gopro_readme_url", ""}}));
  });

  // Only what the call names is changed: a missing title or has_location leaves the stored value
  // alone.
  router.add("updateBroadcast", Access::signedIn, [](OperationContext& c) {
    return onOwnBroadcast(c, [&](const BroadcastRecord& b) {
      if (c.params.contains("title")) {
        const auto title = Params::trimmed(Params::text(c.params, "title").value_or(""));
        // Counted in characters after trimming, so 60 pass and 61 are refused. The refusal returns
        // before the location is touched, so such a call changes nothing.
        if (Params::characters(title) > 60) return ApiReply::badParameter("标题不能超过60个字");
        c.server.broadcasts.setTitle(b.id, title);
      }
      // This tests whether the flag was given, not whether it is true. A given false goes on with
      // an empty place and no coordinates, which clears the stored location.
      if (auto has = Params::flag(c.params, "has_location")) {
        std::string place;
        if (*has) {
          // The first text that is not empty wins, from the narrowest place to the widest: with an
          // empty city and a state given, the state is stored.
          for (const char* key : {"location_city", "location_state", "location_country"}) {
            auto text = Params::text(c.params, key);
            if (text && !text->empty()) {
              place = text->substr(0, 200);
              break;
            }
          }
        }
        c.server.broadcasts.setLocation(b.id, place, *has ? Params::number(c.params, "location_latitude") : std::nullopt,
                                        *has ? Params::number(c.params, "location_longitude") : std::nullopt);
      }
      return ApiReply::ok(broadcastData(c, b.id));
    });
  });

  router.add("startBroadcast", Access::signedIn, start);
  router.add("resumeBroadcast", Access::signedIn, start);

  router.add("pingBroadcast", Access::signedIn, [](OperationContext& c) {
    return onOwnBroadcast(c, [&](const BroadcastRecord& b) {
      // A stopped broadcast is refused before the ping is recorded, so a late ping tells the
      // client that it is over and leaves the row alone.
      if (b.status == BroadcastStatus::stopped) return ApiReply::error(400, "broadcast_ended", "直播已结束");
      c.server.broadcasts.ping(b.id, c.nowMs);
      return ApiReply::ok(json::object());
    });
  });

  // The broadcaster stops their own broadcast; a room administrator stops any, and with
  // "blacklist_user" also bans its broadcaster from going live again.
  router.add("stopBroadcast", Access::signedIn, [](OperationContext& c) {
    return onBroadcast(c, [&](const BroadcastRecord& b) {
      const bool own = b.userId == c.user();
      // The account ban is looked at only when the broadcast is someone else's. A banned account
      // can therefore still stop its own, but can't use administrator rights.
      if (!own && SocialStore(c.server.db).isAccountBanned(c.user())) {
        return ApiReply::error(403, "account_banned", "该账号已被封禁");
      }
      // False for one's own broadcast even when the caller is an administrator, so
      // "blacklist_user" has no effect there and nobody bans themselves by it.
      const bool admin = !own && c.server.roomAdmins.isAdmin(c.user());
      if (!own && !admin) return ApiReply::forbidden("only the broadcaster or a room administrator may do this");
      // Stopping again is no error: the row and the log are left alone, but the stream is still
      // ended below.
      if (b.status != BroadcastStatus::stopped) {
        c.server.broadcasts.stop(b.id, c.nowMs);
        c.server.log.info(kLog, "broadcast " + std::to_string(b.id) + " stopped by " +
                                    (own ? std::string("its broadcaster") : "administrator " + std::to_string(c.user())));
      }
      // The stop ends the stream as well, also one a stop before left running.
      std::vector<std::int64_t> ending{b.id};
      if (admin && Params::flag(c.params, "blacklist_user").value_or(false)) {
        c.server.roomAdmins.ban(b.userId, c.user(), c.nowMs);
        c.server.log.info(kLog, "user " + std::to_string(b.userId) + " banned from broadcasting by administrator " +
                                    std::to_string(c.user()));
        // Banned from broadcasting: none of the broadcaster's other streams stays on air.
        for (const auto other : c.server.broadcasts.stopAllOf(b.userId, c.nowMs)) {
          c.server.log.info(kLog, "broadcast " + std::to_string(other) +
                                      " stopped: its broadcaster is banned from broadcasting");
          // b.id already opens the list, so it is not added a second time. The call after this
          // loop then adds streams of broadcasts that were stopped earlier but are still being
          // published.
          if (other != b.id) ending.push_back(other);
        }
        addPublicationsOf(c, b.userId, ending);
      }
      return BroadcastOperations::endPublicationsAfterCommit(c, std::move(ending),
                                                             ApiReply::ok(broadcastData(c, b.id)));
    });
  });

  router.add("flagBroadcast", Access::signedIn, [](OperationContext& c) {
    return onBroadcast(c, [&](const BroadcastRecord& b) {
      // The flag is kept as this log line alone; no row of the broadcast is changed.
      c.server.log.info(kLog, "user " + std::to_string(c.user()) + " flagged broadcast " + std::to_string(b.id));
      return ApiReply::ok(broadcastData(c, b.id));
    });
  });

  router.add("readBroadcast", Access::signedIn, [](OperationContext& c) {
    return onBroadcast(c, [&](const BroadcastRecord& b) {
      // Nothing was changed here, so the record already found is shown without a second lookup by
      // id.
      return ApiReply::ok(withSponsors(c, ReplyViews::broadcast(c.server, b, c.userId), b.userId));
    });
  });

  router.add("readBroadcastByUser", Access::signedIn, [](OperationContext& c) {
    auto userId = Params::integer(c.params, "user_id");
    if (!userId) return ApiReply::badParameter("\"user_id\" is required");
    auto b = c.server.broadcasts.currentOf(*userId);
    // A user with no current broadcast is not an error: the reply is ok, with a null broadcast and
    // empty sponsor lists.
    return ApiReply::ok(withSponsors(c, b ? ReplyViews::broadcast(c.server, *b, c.userId) : json(nullptr),
                                     b ? std::optional<std::int64_t>(b->userId) : std::nullopt));
  });

  router.add("joinBroadcast", Access::signedIn, [](OperationContext& c) {
    return onBroadcast(c, [&](const BroadcastRecord& b) {
      if (b.status == BroadcastStatus::stopped) return ApiReply::error(400, "broadcast_ended", "直播已结束");
      // Both refusals come before the join, so a viewer who is turned away is neither recorded as
      // watching nor announced to the room.
      if (c.server.follows.isBlocking(b.userId, c.user())) return ApiReply::forbidden("你已被主播屏蔽");
      c.server.broadcasts.join(b.id, c.user(), c.nowMs);
      RoomEvents::userEntered(c.server, b, c.user(), c.nowMs);
      return ApiReply::ok(json::object());
    });
  });

  // Goes by the viewers table and does not look up the broadcast, so its status plays no part and
  // a viewer can leave after it has stopped.
  router.add("leaveBroadcast", Access::signedIn, [](OperationContext& c) {
    auto id = Params::integer(c.params, "broadcast_id");
    if (!id) return ApiReply::badParameter("\"broadcast_id\" is required");
    auto& db = c.server.db;
    // This asks for a viewing of any state, the next query for an open one. Someone who never
    // watched gets an error, while someone who has already left gets a plain ok, so a client may
    // repeat a leave.
    if (!db.queryOne("SELECT 1 FROM viewers WHERE broadcast_id = ? AND user_id = ?", {*id, c.user()})) {
      return ApiReply::error(400, "not_a_viewer", "you did not watch broadcast " + std::to_string(*id));
    }
    // One statistics row for each viewing that ends: a leave already recorded adds nothing.
    const bool open =
        db.queryOne("SELECT 1 FROM viewers WHERE broadcast_id = ? AND user_id = ? AND left_ms IS NULL", {*id, c.user()})
            .has_value();
    if (!open) return ApiReply::ok(json::object());
    c.server.broadcasts.leave(*id, c.user(), c.nowMs);
    c.server.broadcasts.recordLeaveStatistics(*id, c.user(), c.nowMs, leaveStatistics(c.params).dump());
    return ApiReply::ok(json::object());
  });

  router.add("getBroadcastOnlineViewers", Access::signedIn, [](OperationContext& c) {
    return onBroadcast(c, [&](const BroadcastRecord& b) {
      return ReplyViews::userPage(c, c.server.broadcasts.watching(b.id, PageStart::of(c)), "viewers");
    });
  });
  router.markReading("getBroadcastOnlineViewers");

  FeedOperations::addTo(router);

  // Both share calls are answered with an empty object and store nothing.
  router.add("shareBroadcast", Access::signedIn, acknowledge);
  router.add("shareBroadcastCallback", Access::signedIn, acknowledge);
  // A viewer took a screenshot of the room: kept with the broadcast for its broadcaster, for
  // BroadcastStore::kSnapshotsKeptMs (the caller's older ones go here, everyone's at a start).
  router.add("snapshotBroadcastCallback", Access::signedIn, [](OperationContext& c) {
    return onBroadcast(c, [&](const BroadcastRecord& b) {
      // The caller's old snapshots go from all broadcasts, not just this one. The comparison is
      // strict, so one exactly kSnapshotsKeptMs old stays until a later call.
      c.server.db.run("DELETE FROM broadcast_snapshots WHERE user_id = ? AND created_ms < ?",
                      {c.user(), c.nowMs - BroadcastStore::kSnapshotsKeptMs});
      c.server.db.run("INSERT INTO broadcast_snapshots (broadcast_id, user_id, created_ms) VALUES (?, ?, ?)",
                      {b.id, c.user(), c.nowMs});
      return ApiReply::ok(nlohmann::json::object());
    });
  });
}

}  // namespace kwlserver
