/*
 * Answers the login and posting requests of WeChat and Weibo from tables held in memory. A
 * request's fields become a form map, the service checks them against its tables, and the reply is
 * sent with that network's status and content type. The calls build on each other: a WeChat code
 * must be exchanged before its access token opens the user information, and a Weibo token must be
 * added or renewed before a post is accepted. One mutex guards the tables that change; the app
 * table is const and read without it.
 */
#include "server/oauth/OAuthPeerService.h"

#include <httplib.h>

#include <cctype>
#include <nlohmann/json.hpp>

namespace kwlserver {

namespace {

constexpr const char* kJson = "application/json";

OAuthPeerReply wechatReply(const nlohmann::json& body) {
  // WeChat answers with status 200 and text/plain, errors and successes alike.
  return {200, "text/plain", body.dump()};
}
OAuthPeerReply wechatError(int code, const std::string& message) {
  // The list of pairs becomes a JSON object, such as {"errcode":40029,"errmsg":"invalid code"}.
  return wechatReply({{"errcode", code}, {"errmsg", message}});
}
OAuthPeerReply weiboError(int code, const std::string& message) {
  return {400, kJson, nlohmann::json{{"error_code", code}, {"error", message}}.dump()};
}

// A missing field reads as an empty string, so callers that must tell an absent value from a real
// one test for empty themselves.
std::string valueOf(const OAuthForm& form, const char* key) {
  auto it = form.find(key);
  return it == form.end() ? std::string() : it->second;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The cast to unsigned char matters: tolower is undefined for a negative char, which a byte
  // above 127 can be.
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Splits at '&' and '=' before decoding, so an escaped "%26" or "%3D" stays part of its name or
// value. When a name repeats, the last value wins.
OAuthForm parseOAuthForm(const std::string& text) {
  auto decode = [](const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // Both digits must lie inside the string, so a trailing "%2" is copied as it stands. In
      // "x%20y" the digits give 2 * 16 + 0 = 32, a space, and the index then skips them.
      const int high = s[i] == '%' && i + 2 < s.size() ? hexDigit(s[i + 1]) : -1;
      const int low = high >= 0 ? hexDigit(s[i + 2]) : -1;
      if (low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
      } else {
        out += s[i] == '+' ? ' ' : s[i];
      }
    }
    return out;
  };
  OAuthForm out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(start, end - start);
    const auto eq = pair.find('=');
    // Without '=' the whole pair is the name and its value is empty; empty pairs, as in
    // "a=1&&b=2", are dropped.
    if (!pair.empty()) out[decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

OAuthPeerService::OAuthPeerService(std::map<std::string, std::string> wechatApps) : wechatApps_(std::move(wechatApps)) {}

void OAuthPeerService::addWechatCode(const std::string& code, OAuthPeerAccount account) {
  std::lock_guard lock(mutex_);
  codes_[code] = std::move(account);
}

void OAuthPeerService::setWechatCodeResolver(
    std::function<std::optional<OAuthPeerAccount>(const std::string& code)> resolver) {
  std::lock_guard lock(mutex_);
  resolver_ = std::move(resolver);
}

void OAuthPeerService::addWeiboRefreshToken(const std::string& refreshToken, const std::string& newToken,
                                            const std::string& uid) {
  std::lock_guard lock(mutex_);
  weiboRefresh_[refreshToken] = {newToken, uid};
}

void OAuthPeerService::addWeiboAccessToken(const std::string& token) {
  std::lock_guard lock(mutex_);
  // An empty token is never stored here, since a post without "access_token" looks up the empty
  // string.
  if (!token.empty()) weiboTokens_.insert(token);
}

// Returns a copy made under the lock, so the caller can read it while further posts arrive.
std::vector<OAuthForm> OAuthPeerService::weiboStatuses() const {
  std::lock_guard lock(mutex_);
  return statuses_;
}

OAuthPeerReply OAuthPeerService::wechatToken(const OAuthForm& query) {
  const std::string appId = valueOf(query, "appid");
  auto app = wechatApps_.find(appId);
  if (appId.empty() || app == wechatApps_.end() || app->second != valueOf(query, "secret")) {
    return wechatError(40125, "invalid appsecret");
  }
  if (valueOf(query, "grant_type") != "authorization_code") return wechatError(40002, "invalid grant_type");
  const std::string code = valueOf(query, "code");
  std::lock_guard lock(mutex_);
  auto it = codes_.find(code);
  // The resolver runs with the mutex held, so it must not call back into this service. Its account
  // is kept in codes_, and the same code is not resolved again.
  if (it == codes_.end() && !code.empty() && resolver_) {
    if (auto account = resolver_(code)) it = codes_.emplace(code, std::move(*account)).first;
  }
  if (it == codes_.end()) return wechatError(40029, "invalid code");
  // The code stays in codes_ after its exchange, so a second try is answered 40163 (used) and not
  // 40029 (unknown). Adding the code again does not make it usable again.
  if (!usedCodes_.insert(code).second) return wechatError(40163, "code been used");
  const OAuthPeerAccount& a = it->second;
  // This is where an access token becomes known to wechatUser.
  tokens_[a.accessToken] = a;
  return wechatReply({{"access_token", a.accessToken},
                      {"expires_in", 7200},
                      {"refresh_token", a.refreshToken},
                      {"openid", a.openId},
                      {"scope", "snsapi_userinfo"},
                      {"unionid", a.unionId}});
}

OAuthPeerReply OAuthPeerService::wechatUser(const OAuthForm& query) {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(valueOf(query, "access_token"));
  // The token alone is not enough: the open id sent must belong to the same account.
  if (it == tokens_.end() || it->second.openId != valueOf(query, "openid")) {
    return wechatError(40001, "invalid credential");
  }
  const OAuthPeerAccount& a = it->second;
  return wechatReply({{"openid", a.openId}, {"nickname", a.nickname}, {"headimgurl", a.avatarURL}, {"unionid", a.unionId}});
}

OAuthPeerReply OAuthPeerService::weiboRenewal(const OAuthForm& form) {
  if (valueOf(form, "grant_type") != "refresh_token") return weiboError(21323, "invalid_request");
  const std::string refresh = valueOf(form, "refresh_token");
  std::lock_guard lock(mutex_);
  auto it = weiboRefresh_.find(refresh);
  if (refresh.empty() || it == weiboRefresh_.end()) return weiboError(21327, "expired_token");
  // The renewed token is accepted by weiboStatus from here on. The grant is not used up, so
  // renewing again gives the same token.
  weiboTokens_.insert(it->second.token);
  return {200, kJson,
          nlohmann::json{{"access_token", it->second.token},
                         {"uid", it->second.uid},
                         {"refresh_token", refresh},
                         {"expires_in", 157679999}}
              .dump()};
}

OAuthPeerReply OAuthPeerService::weiboStatus(const OAuthForm& form) {
  std::lock_guard lock(mutex_);
  if (!weiboTokens_.count(valueOf(form, "access_token"))) return weiboError(21332, "invalid_access_token");
  // Stored before the reply is built, so the id is the new count: the first post gets 1.
  statuses_.push_back(form);
  return {200, kJson,
          nlohmann::json{{"id", static_cast<long long>(statuses_.size())}, {"text", valueOf(form, "status")}}.dump()};
}

void mountOAuthPeer(httplib::Server& server, std::shared_ptr<OAuthPeerService> peer, const std::string& prefix) {
  auto answer = [](httplib::Response& res, const OAuthPeerReply& reply) {
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType);
  };
  auto query = [](const httplib::Request& req) {
    OAuthForm form;
    // Parameters may repeat in the request; as in parseOAuthForm, the last value of a name is
    // kept.
    for (const auto& [key, value] : req.params) form[key] = value;
    return form;
  };
  // Each handler holds its own shared_ptr copy, which keeps the peer alive as long as the route
  // exists.
  server.Get(prefix + "/wechat/sns/oauth2/access_token", [peer, answer, query](const httplib::Request& req, httplib::Response& res) {
    answer(res, peer->wechatToken(query(req)));
  });
  server.Get(prefix + "/wechat/sns/userinfo", [peer, answer, query](const httplib::Request& req, httplib::Response& res) {
    answer(res, peer->wechatUser(query(req)));
  });
  // Weibo's fields are read from the request body, not from the query string.
  server.Post(prefix + "/weibo/oauth2/access_token", [peer, answer](const httplib::Request& req, httplib::Response& res) {
    answer(res, peer->weiboRenewal(parseOAuthForm(req.body)));
  });
  server.Post(prefix + "/weibo/2/statuses/share.json", [peer, answer](const httplib::Request& req, httplib::Response& res) {
    answer(res, peer->weiboStatus(parseOAuthForm(req.body)));
  });
}

}  // namespace kwlserver
