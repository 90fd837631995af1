#pragma once
// The social networks' web endpoints on 127.0.0.1, for tests: WeChat's OAuth code exchange
// and user information, Weibo's token renewal and status post, served from a few fixed
// accounts by the same peer kwl-server's development mode mounts (server/oauth). Every
// request is recorded by the underlying FakeApiServer. Handlers run on the server's threads.
#include <map>
#include <string>
#include <vector>

#include "server/oauth/OAuthPeerService.h"
#include "tests/support/FakeApiServer.h"

namespace kwltest {

using OAuthPeerAccount = kwlserver::OAuthPeerAccount;

class OAuthPeer {
  // Before the server, so that it outlives the server's handlers.
  kwlserver::OAuthPeerService service_;

 public:
  OAuthPeer(std::string wechatAppId, std::string wechatSecret);

  std::string origin() const { return server.origin(); }
  // The account a code stands for; each code may be exchanged once.
  void addWechatCode(const std::string& code, OAuthPeerAccount account) { service_.addWechatCode(code, std::move(account)); }
  // A refresh token Weibo renews into `newToken` (uid `uid`).
  void addWeiboRefreshToken(const std::string& refreshToken, const std::string& newToken, const std::string& uid) {
    service_.addWeiboRefreshToken(refreshToken, newToken, uid);
  }
  // The Weibo statuses posted, with the token they came with.
  std::vector<std::map<std::string, std::string>> weiboStatuses() const { return service_.weiboStatuses(); }

  FakeApiServer server;
};

// "a=1&b=x%20y" into its entries (percent and plus decoded).
inline std::map<std::string, std::string> parseForm(const std::string& text) { return kwlserver::parseOAuthForm(text); }

}  // namespace kwltest
