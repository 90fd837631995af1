#pragma once
// Development mode: the social networks' OAuth endpoints served by kwl-server itself under
// /dev/oauth/wechat and /dev/oauth/weibo, for the configuration's test accounts, so the
// program's WeChat and Weibo flows run over real HTTP on one machine (the program's
// "social": {"<site>": {"web_origin": "<origin>/dev/oauth/<site>"}}).
//   WeChat: a code "code-<uid>" or "code-<uid>-<anything>" (what the stand-in WeChat app
//     hands out) stands for the test account of that uid, once; the exchange must carry an
//     app id of "social.wechat.app_secrets" with its secret; the token is the account's.
//   Weibo: the account's "refresh_token" renews into its access token; posts with that
//     token are accepted.
// Call before the front starts; the routes keep the peer.
#include <map>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace kwlserver {

struct ServerConfig;
class ServerLog;

// What the peer needs beyond the test accounts of ServerConfig, from the same configuration
// file: "social": {"wechat": {"app_secrets": {app id: secret}}, "<site>": {"test_account":
// {"refresh_token": text}}}.
struct DevelopmentOAuthSettings {
  std::map<std::string, std::string> wechatAppSecrets;
  std::map<std::string, std::string> refreshTokens;  // site -> the test account's refresh token

  // From a configuration file's JSON text; nullopt and `error` (naming the key, never a
  // value) when a value has the wrong form.
  static std::optional<DevelopmentOAuthSettings> fromJsonText(const std::string& text, std::string* error);
};

void mountDevelopmentOAuthPeer(httplib::Server& server, const ServerConfig& config,
                               const DevelopmentOAuthSettings& settings, ServerLog& log);

// The test account a WeChat code stands for in development mode (see above): true when
// `code` is "code-" + uid, optionally followed by "-" and more.
bool developmentCodeNames(const std::string& code, const std::string& uid);

}  // namespace kwlserver
