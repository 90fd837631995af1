/*
 * Answers the feed operations by turning a request into a FeedStore query, the resulting
 * identifiers into reply objects, and the query's end position into the next page's path. Each
 * handler first stops idle broadcasts, because the queries select on live status and would
 * otherwise still list them. The four plain feeds share one page builder, while the label feed
 * assembles its own reply from two queries. Nearby and recent are the same handler registered
 * under two names.
 */
#include "server/feeds/FeedOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "server/core/ApiRouter.h"
#include "server/core/ListPage.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"
#include "server/feeds/FeedStore.h"
#include "server/feeds/TagCatalogue.h"

namespace kwlserver {

using nlohmann::json;

namespace {

// 300,000 ms: stopIdle passes the present time less this as its cutoff, so at 1,000,000 ms the
// cutoff is 700,000.
constexpr std::int64_t kIdleBroadcastMs = 5 * 60 * 1000;
// The live sections of a label's first page; its later pages carry offline broadcasters only.
constexpr int kLabelLives = 50;

using Ids = std::vector<std::int64_t>;

// The place the client sent, when it knows one (0, 0 is how it says it does not).
std::optional<std::pair<double, double>> sentLocation(const OperationContext& c) {
  const auto latitude = Params::number(c.params, "location_latitude");
  const auto longitude = Params::number(c.params, "location_longitude");
  // Both numbers must be present and finite; a NaN would pass the range check below, since its
  // comparisons are false, and end up in the distance.
  if (!latitude || !longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude)) return std::nullopt;
  if (*latitude == 0 && *longitude == 0) return std::nullopt;
  if (std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180) return std::nullopt;
  return std::make_pair(*latitude, *longitude);
}

// Builds the reply objects for the identifiers and sets "display_distance" on each: a text when
// distances are wanted, the client sent a usable place and the broadcast has one, otherwise null,
// so the key is there in every case. Places are looked up by identifier, not by position in the
// list.
json broadcastList(OperationContext& c, const Ids& ids, bool withDistance) {
  json list = ReplyViews::broadcasts(c.server, ids, c.userId);
  const auto from = withDistance ? sentLocation(c) : std::nullopt;
  std::map<std::int64_t, std::pair<double, double>> places;
  if (from) places = FeedStore(c.server.db).locations(ids);
  for (auto& b : list) {
    b["display_distance"] = nullptr;
    const auto place = places.find(b["id"].get<std::int64_t>());
    // places is filled only when `from` holds a value, so a match here also means that `from` may
    // be dereferenced.
    if (place != places.end()) {
      b["display_distance"] =
          FeedOperations::distanceText(from->first, from->second, place->second.first, place->second.second);
    }
  }
  return list;
}

// A page of broadcasts, its next path after its last one.
ApiReply broadcastPage(OperationContext& c, const IdPage& page, json data, bool withDistance) {
  data["broadcasts"] = broadcastList(c, page.ids, withDistance);
  // Gives the reply an empty list when the caller put none in `data`, so the key is present on
  // every page.
  if (!data.contains("recent_broadcasters")) data["recent_broadcasters"] = json::array();
  return ApiReply::page(data, nextPagePath(c, page.next));
}

json allTags() {
  json list = json::array();
  for (const auto& tag : TagCatalogue::builtIn()) list.push_back(TagCatalogue::reply(tag));
  return list;
}

// The lists leave out broadcasts whose broadcaster has gone silent.
void stopIdle(OperationContext& c) { c.server.broadcasts.stopIdle(c.nowMs - kIdleBroadcastMs, c.nowMs); }

ApiReply popular(OperationContext& c) {
  stopIdle(c);
  // The labels go out with the first page only; later pages carry an empty array under the same
  // key.
  json data = {{"tags", c.page == 1 ? allTags() : json::array()}};
  return broadcastPage(c, FeedStore(c.server.db).popular(c.user(), PageStart::of(c)), std::move(data), false);
}

ApiReply recommended(OperationContext& c) {
  stopIdle(c);
  json data = {{"tags", c.page == 1 ? allTags() : json::array()}};
  return broadcastPage(c, FeedStore(c.server.db).recommended(c.user(), PageStart::of(c)), std::move(data), false);
}

ApiReply recent(OperationContext& c) {
  stopIdle(c);
  return broadcastPage(c, FeedStore(c.server.db).recent(c.user(), PageStart::of(c)), json::object(), true);
}

ApiReply following(OperationContext& c) {
  stopIdle(c);
  return broadcastPage(c, FeedStore(c.server.db).following(c.user(), PageStart::of(c)), json::object(), true);
}

// The first page lists the label's live broadcasts; every page lists a page of its
// broadcasters who are not live, and the next page follows those.
ApiReply byTag(OperationContext& c) {
  const auto tagId = Params::integer(c.params, "tag_id");
  // Both checks come before stopIdle and the queries, so a missing or unknown label costs no
  // database work here.
  if (!tagId) return ApiReply::badParameter("\"tag_id\" is required");
  const TagRecord* tag = TagCatalogue::find(TagCatalogue::builtIn(), *tagId);
  if (!tag) return ApiReply::notFound("label " + std::to_string(*tagId));
  stopIdle(c);
  FeedStore feeds(c.server.db);
  // Later pages skip this query and send an empty list. The lives are cut at kLabelLives and have
  // no next page of their own: paging follows the offline users alone.
  const Ids lives = c.page == 1 ? feeds.liveMatching(c.user(), tag->keywords, kLabelLives, 0) : Ids();
  const IdPage offline = feeds.offlineUsersMatching(tag->keywords, PageStart::of(c));
  json data = {{"tag", TagCatalogue::reply(*tag)},
               {"broadcasts", broadcastList(c, lives, false)},
               {"offline_users", ReplyViews::users(c.server, offline.ids, c.userId)}};
  return ApiReply::page(data, nextPagePath(c, offline.next));
}

}  // namespace

// Great-circle distance by the haversine formula on a sphere. One degree of latitude apart on the
// same meridian gives 6371000 * pi / 180, about 111,195 m, which reads "111km".
std::string FeedOperations::distanceText(double fromLatitude, double fromLongitude, double toLatitude,
                                         double toLongitude) {
  constexpr double kEarthRadiusM = 6371000.0;
  constexpr double kRadians = 3.14159265358979323846 / 180.0;
  const double dLat = (toLatitude - fromLatitude) * kRadians;
  const double dLon = (toLongitude - fromLongitude) * kRadians;
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(fromLatitude * kRadians) *
                                                                 std::cos(toLatitude * kRadians) *
                                                                 std::sin(dLon / 2) * std::sin(dLon / 2);
  // Rounding can carry `a` slightly above 1 for places on opposite sides of the globe; the max
  // keeps the square root from turning into NaN.
  const double meters = 2 * kEarthRadiusM * std::atan2(std::sqrt(a), std::sqrt(std::max(0.0, 1 - a)));
  char text[32];
  if (meters < 1000) {
    // Rounded to tens of metres and never below 10: 347 m becomes 34.7, then 35, then "350m",
    // while 3 m or the very same place reads "10m".
    std::snprintf(text, sizeof text, "%ldm", static_cast<long>(std::lround(std::max(10.0, meters) / 10) * 10));
  } else if (meters < 100000) {
    // One decimal from 1 km up to 100 km: 2,437 m reads "2.4km". Beyond that whole kilometres:
    // 119,600 m reads "120km".
    std::snprintf(text, sizeof text, "%.1fkm", meters / 1000);
  } else {
    std::snprintf(text, sizeof text, "%ldkm", static_cast<long>(std::lround(meters / 1000)));
  }
  return text;
}

void FeedOperations::addTo(ApiRouter& router) {
  // The handlers take the viewer from c.user(), so each operation is registered for signed-in
  // users.
  router.add("getPopularBroadcasts", Access::signedIn, popular);
  router.add("getRecommendedBroadcasts", Access::signedIn, recommended);
  router.add("getRecentBroadcasts", Access::signedIn, recent);
  router.add("getNearbyBroadcasts", Access::signedIn, recent);
  router.add("getFollowingBroadcasts", Access::signedIn, following);
  router.add("getBroadcastsByUserTag", Access::signedIn, byTag);
  // They write only to stop idle broadcasts, which is rare: they read side by side.
  for (const char* name : {"getPopularBroadcasts", "getRecommendedBroadcasts", "getRecentBroadcasts",
                           "getNearbyBroadcasts", "getFollowingBroadcasts", "getBroadcastsByUserTag"}) {
    router.markReading(name);
  }
}

}  // namespace kwlserver
