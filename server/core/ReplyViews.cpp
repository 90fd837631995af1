#include "server/core/ReplyViews.h"

#include <nlohmann/json.hpp>

#include <ctime>

#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/ServerContext.h"
#include "server/core/SharingOperations.h"
#include "server/core/SocialStore.h"
#include "server/xmpp/ChatService.h"

namespace kwlserver {

using nlohmann::json;

namespace {

// What the viewer may do to the broadcast: its broadcaster stops it; a room administrator
// may also stop it, ban its broadcaster or warn it.
json permissions(ServerContext& s, const BroadcastRecord& b, std::optional<std::int64_t> viewer) {
  if (!viewer) return json::array();
  if (*viewer == b.userId) return json::array({"stop_broadcast"});
  if (s.roomAdmins.isAdmin(*viewer)) return json::array({"forbid_broadcast"});
  return json::array();
}

std::string utcText(std::int64_t ms, const char* zone) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%s", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000), zone);
  return text;
}

json optionalText(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// The ban flag, what the viewer may do to the user, the agent flag and the agency relation
// (shown only to the broadcaster and to that broadcaster's agent).
void addSocialFields(ServerContext& s, json& j, std::int64_t id, std::optional<std::int64_t> viewer) {
  SocialStore social(s.db);
  const bool other = viewer && *viewer != id;
  j["is_blacklisted"] = social.isAccountBanned(id) ? 1 : 0;
  j["user_permissions"] = other && s.roomAdmins.isAdmin(*viewer) ? json::array({"blacklist_user"}) : json::array();
  j["is_agent"] = social.isAgent(id) ? 1 : 0;
  const auto relation = social.relationOf(id);
  if (relation && viewer && (*viewer == id || *viewer == relation->agentId)) {
    j["agency_relation"] = {{"agent_user_id", relation->agentId},
                            {"broadcaster_user_id", relation->broadcasterId},
                            {"status", relation->status},
                            {"revenue_ratio", relation->revenueRatio}};
  } else {
    j["agency_relation"] = nullptr;
  }
}

}  // namespace

std::string ReplyViews::serverDate(std::int64_t ms) { return utcText(ms, "Z"); }
std::string ReplyViews::voteDate(std::int64_t ms) { return utcText(ms, "+0000"); }

json ReplyViews::user(ServerContext& s, std::int64_t id, std::optional<std::int64_t> viewer) {
  auto u = s.users.find(id);
  if (!u) return nullptr;
  const auto live = s.broadcasts.liveBroadcastOf(id);
  const bool other = viewer && *viewer != id;
  json j = {
      {"id", u->id},
      {"username", u->username},
      {"bio", u->bio},
      {"slug", optionalText(u->slug)},
      {"avatar_url", optionalText(u->avatarUrl)},
      {"is_default_avatar", !u->avatarUrl || u->avatarUrl->empty()},
      {"user_level", 1},
      {"vip_level", 0},
      {"n_following", s.follows.followingCount(id)},
      {"n_followers", s.follows.followerCount(id)},
      {"n_broadcasts", s.broadcasts.countOf(id)},
      {"n_like_received", u->likeReceived},
      {"n_sponsoring_bars", s.gifts.barsGivenBy(id)},
      {"n_sponsors", s.gifts.sponsorCount(id)},
      {"station_notes_generated", s.gifts.barsReceivedBy(id)},
      {"revenue_generated", s.gifts.barsReceivedBy(id)},
      {"is_live", live.has_value()},
      {"live_broadcast_id", live ? json(*live) : json(nullptr)},
      {"is_following", other && s.follows.isFollowing(*viewer, id)},
      {"is_followed_by", other && s.follows.isFollowing(id, *viewer)},
      {"is_blocking", other && s.follows.isBlocking(*viewer, id)},
      {"followship_settings_json", {{"no_disturb", other && s.follows.noDisturb(*viewer, id)}}},
      {"created_on", serverDate(u->createdMs)},
      {"sharing_kvs", SharingOperations::userShareTexts(s, *u)},
  };
  addSocialFields(s, j, id, viewer);
  // The personal link as saved; no logo of its own.
  j["user_external_link"] = u->externalLink && !u->externalLink->empty()
                                ? json{{"url", *u->externalLink}, {"logo_media", nullptr}}
                                : json(nullptr);
  return j;
}

json ReplyViews::me(ServerContext& s, std::int64_t id) {
  json j = user(s, id, id);
  if (j.is_null()) return j;
  auto u = s.users.find(id);
  j["n_bars"] = u->bars;
  j["n_station_notes"] = u->stationNotes;
  j["n_blocking"] = s.follows.blockingCount(id);
  j["phonenumber"] = u->lineNumber ? json{{"calling_code", u->callingCode.value_or("")}, {"line_number", *u->lineNumber}}
                                   : json(nullptr);
  j["settings_json"] = {{"preferred_language", optionalText(u->preferredLanguage)},
                        {"enable_no_disturb_at_night", u->noDisturbAtNight}};
  // Agents: whether the user is one, and the user's relation to an agent of their own.
  j["is_agent"] = s.db.queryInteger("SELECT is_agent FROM users WHERE id = ?", {id}) != 0;
  if (auto r = s.db.queryOne("SELECT agent_id, status, revenue_ratio FROM agency_relations WHERE broadcaster_id = ? AND "
                             "status IN ('accepted', 'invited') ORDER BY status = 'accepted' DESC, updated_ms DESC LIMIT 1",
                             {id})) {
    j["agency_relation"] = {{"agent_user_id", r->integer(0)},
                            {"broadcaster_user_id", id},
                            {"status", r->text(1)},
                            {"revenue_ratio", r->integer(2)}};
  }
  // A banned account is handed no messaging credentials.
  if (s.chat && !SocialStore(s.db).isAccountBanned(id)) {
    if (auto im = s.chat->credentials(id)) {
      j["easemob_username"] = im->username;
      j["easemob_password"] = im->password;
    }
  }
  return j;
}

json ReplyViews::users(ServerContext& s, const std::vector<std::int64_t>& ids, std::optional<std::int64_t> viewer) {
  json list = json::array();
  for (auto id : ids) {
    json u = user(s, id, viewer);
    if (!u.is_null()) list.push_back(std::move(u));
  }
  return list;
}

json ReplyViews::commentUser(ServerContext& s, std::int64_t id) {
  auto u = s.users.find(id);
  if (!u) return nullptr;
  return {{"id", u->id},
          {"username", u->username},
          {"avatar_url", optionalText(u->avatarUrl)},
          {"user_level", 1},
          {"n_like_received", u->likeReceived}};
}

json ReplyViews::broadcast(ServerContext& s, const BroadcastRecord& b, std::optional<std::int64_t> viewer) {
  const bool live = b.status == BroadcastStatus::live;
  const std::string playUrl = s.urls.flvPlayUrl ? s.urls.flvPlayUrl(b.id) : std::string();
  json j = {
      {"id", b.id},
      {"title", b.title},
      {"location_text", b.locationText},
      {"type", "public"},
      {"is_private", false},
      {"is_replayable", false},
      {"is_being_recommended", false},
      {"started_on", b.startedMs ? json(serverDate(*b.startedMs)) : json(nullptr)},
      {"created_on", serverDate(b.createdMs)},
      {"is_live", live},
      {"is_offline", live && !b.publishing},
      {"n_watching", s.broadcasts.watchingCount(b.id)},
      {"n_watched", s.broadcasts.watchedCount(b.id)},
      {"n_likes", b.likes},
      {"n_comments", s.activities.commentCount(b.id)},
      {"flv_play_url", playUrl},
      {"play_url", playUrl},
      {"user", user(s, b.userId, viewer)},
      {"user_permissions", permissions(s, b, viewer)},
      {"revenue_generated", s.gifts.barsReceivedIn(b.id)},
      {"station_notes_generated", s.gifts.barsReceivedIn(b.id)},
      {"cover_media", nullptr},
  };
  if (const std::string cover = s.urls.coverUrl ? s.urls.coverUrl(b.id) : std::string(); !cover.empty()) {
    j["cover_media"] = {{"url", cover}};
  }
  if (auto v = s.votes.latestOf(b.id)) j["vote"] = vote(*v, s.nowMs());
  if (const json& host = j["user"]; host.is_object()) {
    const auto avatar = host.find("avatar_url");
    j["sharing_kvs"] = SharingOperations::broadcastShareTexts(
        s, b, host.value("username", std::string()),
        avatar != host.end() && avatar->is_string() ? avatar->get<std::string>() : std::string());
  }
  return j;
}

json ReplyViews::broadcast(ServerContext& s, std::int64_t id, std::optional<std::int64_t> viewer) {
  auto b = s.broadcasts.find(id);
  return b ? broadcast(s, *b, viewer) : json(nullptr);
}

json ReplyViews::broadcasts(ServerContext& s, const std::vector<std::int64_t>& ids, std::optional<std::int64_t> viewer) {
  json list = json::array();
  for (auto id : ids) {
    json b = broadcast(s, id, viewer);
    if (!b.is_null()) list.push_back(std::move(b));
  }
  return list;
}

json ReplyViews::comment(ServerContext& s, const ActivityRecord& a, std::int64_t timeOffsetMs) {
  json extra = a.extra.empty() ? json::object() : json::parse(a.extra, nullptr, false);
  if (!extra.is_object()) extra = json::object();
  return {{"id", a.id},
          {"type", a.type},
          {"body", a.body},
          {"user", commentUser(s, a.userId)},
          {"time_offset", timeOffsetMs},
          {"extra", extra},
          {"created_on", serverDate(a.createdMs)}};
}

json ReplyViews::like(const ActivityRecord& a, std::int64_t timeOffsetMs) {
  return {{"user_id", a.userId}, {"color_no", a.colorNo}, {"time_offset", timeOffsetMs}};
}

json ReplyViews::product(const SponsorProduct& p) {
  return {{"id", p.id},
          {"n_bars", p.bars},
          {"description", p.description},
          {"short_description", p.shortDescription},
          {"full_description", p.fullDescription},
          {"url", p.url},
          {"sound", p.sound},
          {"animation_code", p.animationCode},
          {"animation_duration", p.animationDuration},
          {"post_animation_duration", p.postAnimationDuration},
          {"n_max", p.maxCount},
          {"type", p.type},
          {"is_invalid", p.invalid}};
}

json ReplyViews::voteOption(const VoteOptionRecord& o) {
  return {{"id", o.id}, {"name", o.name}, {"n_bars", o.bars}, {"order_no", o.orderNo}};
}

json ReplyViews::vote(const VoteRecord& v, std::int64_t nowMs) {
  json options = json::array();
  for (const auto& o : v.options) options.push_back(voteOption(o));
  return {{"id", v.id},
          {"user_id", v.userId},
          {"status", nowMs < v.endsMs ? "voting" : "finished"},
          {"ended_on", voteDate(v.endsMs)},
          {"vote_options", options}};
}

ApiReply ReplyViews::userPage(OperationContext& c, const IdPage& page, const char* key) {
  return ApiReply::page(json{{key, users(c.server, page.ids, c.userId)}}, nextPagePath(c, page.next));
}

}  // namespace kwlserver
