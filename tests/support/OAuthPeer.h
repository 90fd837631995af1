#pragma once
// The social networks' web endpoints on 127.0.0.1, for tests: WeChat's OAuth code exchange
// and user information, Weibo's token renewal and status post, served from a few fixed
// accounts. It checks what the real services check (app id and secret, a code issued for
// the account and used once, the token of the account) and answers errors in each
// network's own form ({"errcode", "errmsg"}; {"error_code", "error"}). Every request is
// recorded by the underlying FakeApiServer. Handlers run on the server's threads.
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "tests/support/FakeApiServer.h"

namespace kwltest {

struct OAuthPeerAccount {
  std::string openId, accessToken, refreshToken, unionId, nickname, avatarURL;
};

class OAuthPeer {
 public:
  OAuthPeer(std::string wechatAppId, std::string wechatSecret);

  std::string origin() const { return server.origin(); }
  // The account a code stands for; each code may be exchanged once.
  void addWechatCode(const std::string& code, OAuthPeerAccount account);
  // A refresh token Weibo renews into `newToken` (uid `uid`).
  void addWeiboRefreshToken(const std::string& refreshToken, const std::string& newToken, const std::string& uid);
  // The Weibo statuses posted, with the token they came with.
  std::vector<std::map<std::string, std::string>> weiboStatuses() const;

  FakeApiServer server;

 private:
  FakeReply wechatToken(const FakeRequest& request);
  FakeReply wechatUser(const FakeRequest& request);
  FakeReply weiboRenewal(const FakeRequest& request);
  FakeReply weiboStatus(const FakeRequest& request);

  const std::string appId_, secret_;
  mutable std::mutex mutex_;
  std::map<std::string, OAuthPeerAccount> codes_;
  std::set<std::string> usedCodes_;
  std::map<std::string, OAuthPeerAccount> tokens_;  // WeChat access token -> account
  struct WeiboGrant {
    std::string token, uid;
  };
  std::map<std::string, WeiboGrant> weiboRefresh_;
  std::set<std::string> weiboTokens_;
  std::vector<std::map<std::string, std::string>> statuses_;
};

// "a=1&b=x%20y" into its entries (percent and plus decoded).
std::map<std::string, std::string> parseForm(const std::string& text);

}  // namespace kwltest
