#pragma once
// The social networks' web endpoints as a peer of our own: WeChat's OAuth code exchange and
// user information, Weibo's token renewal and status post. It checks what the real
// services check (the app id and its secret, a code issued for an account and used once,
// the token of the account) and answers errors in each network's own form
// ({"errcode", "errmsg"} with status 200 for WeChat; {"error_code", "error"} with 400 for
// Weibo). Tests feed it accounts and codes; kwl-server's development mode mounts it over its
// configured test accounts (mountOAuthPeer), where a code the stand-in WeChat app hands out
// ("code-<uid>" and an optional "-<nonce>") stands for the test account of that uid.
// Tokens and secrets never reach a log line. Thread-safe.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace kwlserver {

struct OAuthPeerAccount {
  std::string openId, accessToken, refreshToken, unionId, nickname, avatarURL;
};

struct OAuthPeerReply {
  int status = 200;
  std::string contentType;
  std::string body;
};

using OAuthForm = std::map<std::string, std::string>;

// "a=1&b=x%20y" into its entries (percent and plus decoded; a broken escape stays as it is).
OAuthForm parseOAuthForm(const std::string& text);

class OAuthPeerService {
 public:
  // WeChat app ids and the secret each must come with.
  explicit OAuthPeerService(std::map<std::string, std::string> wechatApps);

  // The account a code stands for; each code may be exchanged once.
  void addWechatCode(const std::string& code, OAuthPeerAccount account);
  // Consulted for a code nobody added: the account it stands for, or nullopt.
  void setWechatCodeResolver(std::function<std::optional<OAuthPeerAccount>(const std::string& code)> resolver);
  // A refresh token Weibo renews into `newToken` (uid `uid`).
  void addWeiboRefreshToken(const std::string& refreshToken, const std::string& newToken, const std::string& uid);
  // A Weibo access token accepted for posts without a renewal first.
  void addWeiboAccessToken(const std::string& token);
  // The Weibo statuses posted (the form as sent, token included), oldest first.
  std::vector<OAuthForm> weiboStatuses() const;

  // GET /sns/oauth2/access_token?appid=&secret=&code=&grant_type=authorization_code
  OAuthPeerReply wechatToken(const OAuthForm& query);
  // GET /sns/userinfo?access_token=&openid=
  OAuthPeerReply wechatUser(const OAuthForm& query);
  // POST /oauth2/access_token (form: grant_type=refresh_token, refresh_token=)
  OAuthPeerReply weiboRenewal(const OAuthForm& form);
  // POST /2/statuses/share.json (form: access_token=, status=, url=?)
  OAuthPeerReply weiboStatus(const OAuthForm& form);

 private:
  const std::map<std::string, std::string> wechatApps_;
  mutable std::mutex mutex_;
  std::function<std::optional<OAuthPeerAccount>(const std::string&)> resolver_;
  std::map<std::string, OAuthPeerAccount> codes_;
  std::set<std::string> usedCodes_;
  std::map<std::string, OAuthPeerAccount> tokens_;  // WeChat access token -> account
  struct WeiboGrant {
    std::string token, uid;
  };
  std::map<std::string, WeiboGrant> weiboRefresh_;
  std::set<std::string> weiboTokens_;
  std::vector<OAuthForm> statuses_;
};

// Serves the peer's four endpoints under `prefix` + "/wechat" and `prefix` + "/weibo"; the
// routes keep the peer.
void mountOAuthPeer(httplib::Server& server, std::shared_ptr<OAuthPeerService> peer, const std::string& prefix);

}  // namespace kwlserver
