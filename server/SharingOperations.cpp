#include "server/SharingOperations.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "server/ApiRouter.h"
#include "server/Database.h"
#include "server/OperationContext.h"
#include "server/Params.h"
#include "server/ReplyViews.h"
#include "server/ServerContext.h"
#include "server/ServerLog.h"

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
  auto id = Params::integer(c.params, "broadcast_id");
  if (!id) return ApiReply::badParameter("\"broadcast_id\" is required");
  if (!c.server.broadcasts.find(*id)) return ApiReply::notFound("broadcast " + std::to_string(*id));
  if (requestId) {
    auto earlier = c.server.db.queryOne("SELECT broadcast_id, target FROM broadcast_shares WHERE user_id = ? AND request_id = ?",
                                        {c.user(), *requestId});
    if (earlier) {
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
}  // namespace

void SharingOperations::addTo(ApiRouter& router) {
  router.add("bindOauth", Access::signedIn, [](OperationContext& c) {
    const auto site = Params::text(c.params, "site").value_or("");
    if (!kSites.count(site)) return ApiReply::badParameter("\"site\" must be wechat, weibo, facebook or twitter");
    const auto uid = Params::text(c.params, "site_user_uid").value_or("");
    const auto token = Params::text(c.params, "access_token").value_or("");
    // This server cannot ask the network; it trusts only the test accounts it is given.
    const auto& accounts = c.server.config.socialAccounts;
    auto account = accounts.find(site);
    if (uid.empty() || account == accounts.end() || account->second.uid != uid || account->second.accessToken != token) {
      c.server.log.warning(kLog, "refused a " + site + " binding: not a configured test account");
      return ApiReply::error(400, "unknown_account", "this " + site + " account cannot be bound here");
    }
    if (auto owner = c.server.users.findBySocial(site, uid); owner && *owner != c.user()) {
      return ApiReply::error(409, "already_bound", "该账号已绑定其他用户");
    }
    c.server.users.linkSocial(site, uid, c.user());
    c.server.log.info(kLog, "user " + std::to_string(c.user()) + " bound a " + site + " account");
    json oauth = {{"site", site}, {"site_user_uid", uid}};
    if (auto name = Params::text(c.params, "site_user_name")) oauth["site_user_name"] = name->substr(0, 90);
    return ApiReply::ok({{"oauth", oauth}, {"me", ReplyViews::me(c.server, c.user())}});
  });

  router.add("shareBroadcast", Access::signedIn, [](OperationContext& c) { return recordShare(c, "followers", std::nullopt); });

  router.add("shareBroadcastCallback", Access::signedIn, [](OperationContext& c) {
    auto target = Params::text(c.params, "target");
    if (!target || !kTargets.count(*target)) {
      return ApiReply::badParameter("\"target\" must be weibo, wechat, wechat_moments, facebook or twitter");
    }
    auto requestId = Params::text(c.params, "request_id");
    if (requestId && (requestId->empty() || requestId->size() > 64)) {
      return ApiReply::badParameter("\"request_id\" is 1 to 64 characters");
    }
    return recordShare(c, "network", target, requestId);
  });
}

}  // namespace kwlserver
