/*
 * Records shares and social bindings in the database, and words how a broadcast or a user looks
 * when shared. The JSON texts sent to clients and the HTML pages their links open take titles and
 * wording from the same small helpers, so both change together. A page request looks its subject
 * up by the id in the path and reads the stores itself, on a snapshot or under the database's
 * lock. The API operations instead validate their parameters first and answer a refusal before
 * anything is written.
 */
#include "server/core/SharingOperations.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"

namespace kwlserver {

using nlohmann::json;

namespace {
constexpr const char* kLog = "sharing";
const std::set<std::string> kSites = {"wechat", "weibo", "facebook", "twitter"};
const std::set<std::string> kTargets = {"weibo", "wechat", "wechat_moments", "facebook", "twitter"};

// One share of a broadcast. A network share's report may name the share ("request_id", 1 to
// 64 characters): a repeated report of the same share answers as the first did and adds no
// row.
ApiReply recordShare(OperationContext& c, const char* kind, const std::optional<std::string>& target,
                     const std::optional<std::string>& requestId = std::nullopt) {
  // Both kinds of share pass through here, so the broadcast is checked once for both. Without a
  // request id nothing is compared with earlier rows, and each call adds another.
  auto id = Params::integer(c.params, "broadcast_id");
  if (!id) return ApiReply::badParameter("\"broadcast_id\" is required");
  if (!c.server.broadcasts.find(*id)) return ApiReply::notFound("broadcast " + std::to_string(*id));
  if (requestId) {
    // The id is looked up together with the user, so two users may report the same request id
    // without colliding.
    auto earlier = c.server.db.queryOne("SELECT broadcast_id, target FROM broadcast_shares WHERE user_id = ? AND request_id = ?",
                                        {c.user(), *requestId});
    if (earlier) {
      // A request id stands for one broadcast and one target. If a user reports "r1" for broadcast
      // 5 to weibo, the same report again gets the empty success below, but "r1" for broadcast 5
      // to twitter gets the 409.
      if (earlier->integer(0) != *id || earlier->optionalText(1) != target) {
        return ApiReply::error(409, "request_reused", "this share was reported with another broadcast or target");
      }
      return ApiReply::ok(json::object());
    }
  }
  c.server.db.run(
      "INSERT INTO broadcast_shares (broadcast_id, user_id, kind, target, request_id, created_ms) VALUES (?, ?, ?, ?, ?, ?)",
      {*id, c.user(), std::string(kind), target ? SqlValue(*target) : SqlValue(std::monostate{}),
       requestId ? SqlValue(*requestId) : SqlValue(std::monostate{}), c.nowMs});
  c.server.log.info(kLog, "user " + std::to_string(c.user()) + " shared broadcast " + std::to_string(*id) + " (" +
                              (target ? *target : std::string(kind)) + ")");
  return ApiReply::ok(json::object());
}

// The same title, text, picture and page for every network. Weibo has no field for the
// page, so its text carries the address.
json shareTexts(const std::string& title, const std::string& text, const std::string& image, const std::string& url) {
  // Four networks with four fields each, plus two for weibo, make 18 keys. Title "A", text "B" and
  // page "U" give weibo the content "A：B U".
  json j = json::object();
  for (const char* network : {"weixin", "qq", "facebook", "twitter"}) {
    const std::string n = network;
    j[n + "_title"] = title;
    j[n + "_content"] = text;
    j[n + "_image"] = image;
    j[n + "_url"] = url;
  }
  j["weibo_content"] = title + "：" + text + " " + url;
  j["weibo_image"] = image;
  return j;
}

// Each input character is looked at once, so the "&" of an entity just written is not escaped
// again. Bytes of multi-byte UTF-8 characters match no case and pass through unchanged.
std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The title is escaped here, in both places it appears, but the body goes in as it is: callers
// must escape whatever users wrote before building it.
std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
         "content=\"width=device-width\"><title>" +
         escaped(title) +
         "</title><style>body{margin:16px;color:#333;font-size:15px}h1{color:#ff5353;font-size:22px}"
         "img{max-width:100%;border-radius:6px}p{margin:8px 0}</style></head><body><h1>" +
         escaped(title) + "</h1>" + body + "</body></html>";
}

// Any status but live takes the second wording, so the title of a shared link depends on when it
// is asked for.
std::string broadcastTitle(const BroadcastRecord& b, const std::string& hostName) {
  return hostName + (b.status == BroadcastStatus::live ? "正在 kwl 直播" : "在 kwl 的直播");
}
std::string broadcastText(const BroadcastRecord& b) { return b.title.empty() ? "来 kwl 一起看直播" : b.title; }
std::string userTitle(const UserRecord& u) { return u.username + "的 kwl 主页"; }
std::string userText(const UserRecord& u) { return u.bio.empty() ? "在 kwl 关注 " + u.username : u.bio; }
}  // namespace

json SharingOperations::broadcastShareTexts(ServerContext& s, const BroadcastRecord& b, const std::string& hostName,
                                            const std::string& hostAvatarUrl) {
  // coverUrl may be unset, and calling an empty std::function throws, hence the test. A broadcast
  // without a cover then shows its host's avatar, which may itself be empty.
  std::string image = s.urls.coverUrl ? s.urls.coverUrl(b.id) : std::string();
  if (image.empty()) image = hostAvatarUrl;
  return shareTexts(broadcastTitle(b, hostName), broadcastText(b), image,
                    s.publicOrigin + "/share/broadcasts/" + std::to_string(b.id));
}

json SharingOperations::userShareTexts(ServerContext& s, const UserRecord& u) {
  return shareTexts(userTitle(u), userText(u), u.avatarUrl.value_or(""),
                    s.publicOrigin + "/share/users/" + std::to_string(u.id));
}

// The handlers keep a pointer to the context, so it must outlive the HTTP server they are mounted
// on.
void SharingOperations::mountPages(httplib::Server& http, ServerContext& server) {
  ServerContext* s = &server;
  // One page per id: RENDER reads the stores and gives the page, or nothing for an id it does
  // not know. Anyone may ask for these pages, as often as they like: they read on a snapshot
  // and so never take or wait for the writer's lock (only when every reading connection is
  // busy do they read under it, as the API's readings do).
  const auto mount = [&http, s](const char* pattern, const char* missingTitle,
                                std::function<std::optional<std::string>(std::int64_t)> render) {
    // The handler holds its own copy of the render function, since it runs long after this method
    // has returned.
    http.Get(pattern, [s, missingTitle, render](const httplib::Request& request, httplib::Response& response) {
      std::optional<std::string> html;
      // This stands outside the try block and relies on the route pattern: 1 to 18 digits are
      // always a number, at most 999999999999999999, which fits in 64 bits.
      const std::int64_t id = std::stoll(request.matches[1].str());
      try {
        // The reading must stay in scope while the page is rendered. When it is not active, the
        // same function runs under the lock instead.
        Database::Reading reading(s->db);
        if (reading.active()) {
          html = render(id);
        } else {
          std::lock_guard lock(s->db.mutex());
          html = render(id);
        }
      } catch (const std::exception& e) {
        // The details go to the log; the visitor gets only a general message with status 500.
        s->log.error(kLog, std::string("a share page could not be read: ") + e.what());
        response.status = 500;
        response.set_content(page("kwl", "<p>请稍后再试。</p>"), "text/html; charset=utf-8");
        return;
      }
      if (!html) {
        response.status = 404;
        html = page(missingTitle, "");
      }
      response.set_content(*html, "text/html; charset=utf-8");
    });
  };
  // No address gives no markup at all, so a page without a picture shows no broken image. The size
  // is pasted straight after the alt attribute and so needs its own leading space.
  const auto picture = [](const std::string& url, const char* size) {
    return url.empty() ? std::string() : "<p><img src=\"" + escaped(url) + "\" alt=\"\"" + size + "></p>";
  };
  mount(R"(/share/broadcasts/([0-9]{1,18}))", "没有这个直播", [s, picture](std::int64_t id) -> std::optional<std::string> {
    // A broadcast whose host cannot be found is answered as missing too, because the title needs
    // the host's name.
    const auto b = s->broadcasts.find(id);
    const auto host = b ? s->users.find(b->userId) : std::nullopt;
    if (!b || !host) return std::nullopt;
    const bool live = b->status == BroadcastStatus::live;
    // The cover is asked for only while the broadcast is live. Unlike the share texts, the page
    // does not fall back to the host's avatar.
    const std::string cover = live && s->urls.coverUrl ? s->urls.coverUrl(b->id) : std::string();
    return page(broadcastTitle(*b, host->username), "<p>" + escaped(broadcastText(*b)) + "</p>" + picture(cover, "") +
                                                        "<p>" + (live ? "直播中，打开 kwl 观看。" : "直播已结束。") + "</p>");
  });
  mount(R"(/share/users/([0-9]{1,18}))", "没有这个用户", [s, picture](std::int64_t id) -> std::optional<std::string> {
    const auto u = s->users.find(id);
    if (!u) return std::nullopt;
    return page(userTitle(*u), picture(u->avatarUrl.value_or(""), " width=\"96\"") + "<p>" + escaped(userText(*u)) +
                                   "</p><p>" + std::to_string(s->follows.followerCount(u->id)) + " 粉丝</p>");
  });
}

void SharingOperations::addTo(ApiRouter& router) {
  router.add("bindOauth", Access::signedIn, [](OperationContext& c) {
    const auto site = Params::text(c.params, "site").value_or("");
    if (!kSites.count(site)) return ApiReply::badParameter("\"site\" must be wechat, weibo, facebook or twitter");
    const auto uid = Params::text(c.params, "site_user_uid").value_or("");
    const auto token = Params::text(c.params, "access_token").value_or("");
    // This server cannot ask the network; it trusts only the test accounts it is given.
    const auto& accounts = c.server.config.socialAccounts;
    auto account = accounts.find(site);
    // The empty uid is refused first, so a missing parameter cannot match an account configured
    // without one. An unknown site, a wrong uid and a wrong token all get the same reply.
    if (uid.empty() || account == accounts.end() || account->second.uid != uid || account->second.accessToken != token) {
      c.server.log.warning(kLog, "refused a " + site + " binding: not a configured test account");
      return ApiReply::error(400, "unknown_account", "this " + site + " account cannot be bound here");
    }
    // Only another user's binding is a conflict; someone binding their own account again passes
    // and is linked once more.
    if (auto owner = c.server.users.findBySocial(site, uid); owner && *owner != c.user()) {
      return ApiReply::error(409, "already_bound", "该账号已绑定其他用户");
    }
    c.server.users.linkSocial(site, uid, c.user());
    c.server.log.info(kLog, "user " + std::to_string(c.user()) + " bound a " + site + " account");
    json oauth = {{"site", site}, {"site_user_uid", uid}};
    if (auto name = Params::text(c.params, "site_user_name")) oauth["site_user_name"] = name->substr(0, 90);
    return ApiReply::ok({{"oauth", oauth}, {"me", ReplyViews::me(c.server, c.user())}});
  });

  // No request id is passed on, so sharing the same broadcast to followers twice leaves two rows.
  router.add("shareBroadcast", Access::signedIn, [](OperationContext& c) { return recordShare(c, "followers", std::nullopt); });

  router.add("shareBroadcastCallback", Access::signedIn, [](OperationContext& c) {
    auto target = Params::text(c.params, "target");
    if (!target || !kTargets.count(*target)) {
      return ApiReply::badParameter("\"target\" must be weibo, wechat, wechat_moments, facebook or twitter");
    }
    auto requestId = Params::text(c.params, "request_id");
    // An id that is present but empty is refused rather than taken as absent, which would quietly
    // drop the protection against repeated reports.
    if (requestId && (requestId->empty() || requestId->size() > 64)) {
      return ApiReply::badParameter("\"request_id\" is 1 to 64 characters");
    }
    return recordShare(c, "network", target, requestId);
  });
}

}  // namespace kwlserver
