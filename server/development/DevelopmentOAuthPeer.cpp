/*
 * Sets up a local OAuth peer that answers for the configured WeChat and Weibo test accounts.
 * fromJsonText() reads the app secrets and refresh tokens from JSON text, and
 * mountDevelopmentOAuthPeer() joins them with the accounts in the server configuration. WeChat
 * codes are resolved when they are asked for, by developmentCodeNames(), while Weibo tokens are
 * registered at once. The routes are mounted after the peer has been filled.
 */
#include "server/development/DevelopmentOAuthPeer.h"
#include "server/core/BoundedJson.h"

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "server/core/ServerConfig.h"
#include "server/core/ServerLog.h"
#include "server/oauth/OAuthPeerService.h"

namespace kwlserver {

namespace {
constexpr const char* kLog = "oauth-peer";
}

// A code names the account as "code-<uid>", or with a dash and at least one more character after
// it. For uid 42, "code-42" and "code-42-1" match; "code-421" does not, as no dash follows the
// uid, nor does "code-42-", where nothing follows the dash.
bool developmentCodeNames(const std::string& code, const std::string& uid) {
  // An empty uid would make the stem "code-", and an account without one would then accept codes
  // such as "code--1".
  if (uid.empty()) return false;
  const std::string stem = "code-" + uid;
  return code == stem || (code.size() > stem.size() + 1 && code.compare(0, stem.size(), stem) == 0 &&
                          code[stem.size()] == '-');
}

std::optional<DevelopmentOAuthSettings> DevelopmentOAuthSettings::fromJsonText(const std::string& text,
                                                                             std::string* error) {
  auto fail = [error](const std::string& key, const char* expected) -> std::optional<DevelopmentOAuthSettings> {
    // `error` may be null; the result is then the only sign of failure.
    if (error) *error = "\"" + key + "\" must be " + expected;
    return std::nullopt;
  };
  // Text that cannot be parsed becomes a JSON null, so it fails the object test below with the
  // same message as a file holding, say, a list.
  const nlohmann::json root = BoundedJson::parse(text).value_or(nlohmann::json());
  if (!root.is_object()) return fail("(the file)", "a JSON object");
  DevelopmentOAuthSettings settings;
  // The section is optional, and without it the settings are empty. The test must also come before
  // root["social"], because reading a missing key of a const JSON object is undefined.
  if (!root.contains("social")) return settings;
  const nlohmann::json& social = root["social"];
  if (!social.is_object()) return fail("social", "an object");
  for (auto site = social.begin(); site != social.end(); ++site) {
    if (!site->is_object()) return fail("social." + site.key(), "an object");
    if (site->contains("app_secrets")) {
      const nlohmann::json& apps = (*site)["app_secrets"];
      if (!apps.is_object()) return fail("social." + site.key() + ".app_secrets", "{app id: secret}");
      for (auto app = apps.begin(); app != apps.end(); ++app) {
        if (!app->is_string()) return fail("social." + site.key() + ".app_secrets", "{app id: secret}");
        // The secrets of the sites go into one map keyed by app id alone, so an id listed under
        // two sites keeps the one read last.
        settings.wechatAppSecrets[app.key()] = app->get<std::string>();
      }
    }
    const auto account = site->find("test_account");
    // A test_account that is missing, is no object or has no refresh_token is passed over without
    // an error; only a refresh_token that is not a string is refused.
    if (account != site->end() && account->is_object() && account->contains("refresh_token")) {
      if (!(*account)["refresh_token"].is_string()) {
        return fail("social." + site.key() + ".test_account.refresh_token", "a text");
      }
      settings.refreshTokens[site.key()] = (*account)["refresh_token"].get<std::string>();
    }
  }
  return settings;
}

void mountDevelopmentOAuthPeer(httplib::Server& server, const ServerConfig& config,
                               const DevelopmentOAuthSettings& settings, ServerLog& log) {
  auto peer = std::make_shared<OAuthPeerService>(settings.wechatAppSecrets);
  // Holds `settings` by reference, which suffices because it is called only while this function
  // runs. A site without a token gives an empty string.
  const auto refreshOf = [&settings](const char* site) {
    auto it = settings.refreshTokens.find(site);
    return it == settings.refreshTokens.end() ? std::string() : it->second;
  };
  if (auto wechat = config.socialAccounts.find("wechat"); wechat != config.socialAccounts.end()) {
    const SocialTestAccount account = wechat->second;
    const std::string refresh = refreshOf("wechat");
    // The resolver is kept by the peer and called for later requests, so it captures copies of the
    // account and the token; references to `config` or `settings` might no longer be valid by
    // then.
    peer->setWechatCodeResolver([account, refresh](const std::string& code) -> std::optional<OAuthPeerAccount> {
      if (!developmentCodeNames(code, account.uid)) return std::nullopt;
      const std::string name = account.name.empty() ? "微信用户" : account.name;
      // The union id is derived from the uid, so it stays the same for an account from one start
      // to the next: uid 42 gives "union-42".
      return OAuthPeerAccount{account.uid, account.accessToken, refresh, "union-" + account.uid, name, ""};
    });
  }
  if (auto weibo = config.socialAccounts.find("weibo"); weibo != config.socialAccounts.end()) {
    const SocialTestAccount& account = weibo->second;
    peer->addWeiboAccessToken(account.accessToken);
    // A refresh token is registered only when the settings hold one, so an empty string never
    // counts as valid. It is tied to the account's access token and uid.
    if (const std::string refresh = refreshOf("weibo"); !refresh.empty()) {
      peer->addWeiboRefreshToken(refresh, account.accessToken, account.uid);
    }
  }
  mountOAuthPeer(server, peer, "/dev/oauth");
  // The number is that of the configured accounts for whatever site, not of those registered with
  // the peer above.
  log.info(kLog, "development OAuth peer at /dev/oauth/wechat and /dev/oauth/weibo for " +
                     std::to_string(config.socialAccounts.size()) + " test account(s)");
}

}  // namespace kwlserver
