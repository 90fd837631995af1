#include "tests/support/OAuthPeer.h"

#include <nlohmann/json.hpp>

namespace kwltest {

namespace {
FakeReply wechatError(int code, const std::string& message) {
  // WeChat answers errors with status 200 and text/plain, like its successes.
  return FakeReply::text(nlohmann::json{{"errcode", code}, {"errmsg", message}}.dump());
}
FakeReply weiboError(int code, const std::string& message) {
  return FakeReply::json(nlohmann::json{{"error_code", code}, {"error", message}}.dump(), 400);
}
}  // namespace

std::map<std::string, std::string> parseForm(const std::string& text) {
  auto decode = [](const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += s[i] == '+' ? ' ' : s[i];
      }
    }
    return out;
  };
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(start, end - start);
    const auto eq = pair.find('=');
    if (!pair.empty()) out[decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

OAuthPeer::OAuthPeer(std::string wechatAppId, std::string wechatSecret)
    : appId_(std::move(wechatAppId)), secret_(std::move(wechatSecret)) {
  server.route("/sns/oauth2/access_token", [this](const FakeRequest& r) { return wechatToken(r); });
  server.route("/sns/userinfo", [this](const FakeRequest& r) { return wechatUser(r); });
  server.route("/oauth2/access_token", [this](const FakeRequest& r) { return weiboRenewal(r); });
  server.route("/2/statuses/share.json", [this](const FakeRequest& r) { return weiboStatus(r); });
}

void OAuthPeer::addWechatCode(const std::string& code, OAuthPeerAccount account) {
  std::lock_guard lock(mutex_);
  codes_[code] = std::move(account);
}

void OAuthPeer::addWeiboRefreshToken(const std::string& refreshToken, const std::string& newToken,
                                     const std::string& uid) {
  std::lock_guard lock(mutex_);
  weiboRefresh_[refreshToken] = {newToken, uid};
}

std::vector<std::map<std::string, std::string>> OAuthPeer::weiboStatuses() const {
  std::lock_guard lock(mutex_);
  return statuses_;
}

FakeReply OAuthPeer::wechatToken(const FakeRequest& request) {
  auto q = parseForm(request.query);
  if (q["appid"] != appId_ || q["secret"] != secret_) return wechatError(40125, "invalid appsecret");
  if (q["grant_type"] != "authorization_code") return wechatError(40002, "invalid grant_type");
  std::lock_guard lock(mutex_);
  auto it = codes_.find(q["code"]);
  if (it == codes_.end()) return wechatError(40029, "invalid code");
  if (!usedCodes_.insert(q["code"]).second) return wechatError(40163, "code been used");
  const OAuthPeerAccount& a = it->second;
  tokens_[a.accessToken] = a;
  return FakeReply::text(nlohmann::json{{"access_token", a.accessToken},
                                        {"expires_in", 7200},
                                        {"refresh_token", a.refreshToken},
                                        {"openid", a.openId},
                                        {"scope", "snsapi_userinfo"},
                                        {"unionid", a.unionId}}
                             .dump());
}

FakeReply OAuthPeer::wechatUser(const FakeRequest& request) {
  auto q = parseForm(request.query);
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(q["access_token"]);
  if (it == tokens_.end() || it->second.openId != q["openid"]) return wechatError(40001, "invalid credential");
  const OAuthPeerAccount& a = it->second;
  return FakeReply::text(nlohmann::json{{"openid", a.openId},
                                        {"nickname", a.nickname},
                                        {"headimgurl", a.avatarURL},
                                        {"unionid", a.unionId}}
                             .dump());
}

FakeReply OAuthPeer::weiboRenewal(const FakeRequest& request) {
  auto form = parseForm(request.body);
  if (form["grant_type"] != "refresh_token") return weiboError(21323, "invalid_request");
  std::lock_guard lock(mutex_);
  auto it = weiboRefresh_.find(form["refresh_token"]);
  if (it == weiboRefresh_.end()) return weiboError(21327, "expired_token");
  weiboTokens_.insert(it->second.token);
  return FakeReply::json(nlohmann::json{{"access_token", it->second.token},
                                        {"uid", it->second.uid},
                                        {"refresh_token", form["refresh_token"]},
                                        {"expires_in", 157679999}}
                             .dump());
}

FakeReply OAuthPeer::weiboStatus(const FakeRequest& request) {
  auto form = parseForm(request.body);
  std::lock_guard lock(mutex_);
  if (!weiboTokens_.count(form["access_token"])) return weiboError(21332, "invalid_access_token");
  statuses_.push_back(form);
  return FakeReply::json(nlohmann::json{{"id", static_cast<long long>(statuses_.size())}, {"text", form["status"]}}.dump());
}

}  // namespace kwltest
