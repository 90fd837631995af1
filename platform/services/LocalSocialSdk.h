#pragma once
// A social network on this machine: its app counts as installed only when the
// configuration names a test account for it. Configuration (the caller's "social"
// section): {"<site name>": {"test_account": {"uid": text, "access_token": text,
// "refresh_token"?, "expires_in"? (seconds), "union_id"?, "name"?, "avatar_url"?, "bio"?},
// "result"?: "success" | "cancel" | <failure text>}}. Sign-in answers on the main queue
// with the account (expiry = now + expires_in), a cancel, or the failure text; a test
// account without uid or token is reported as a configuration error.
// The app's answers to this app's requests come back as URLs opened through
// SocialSdk::openURL: "<scheme>://oauth?code=&state=" for an authorization (the code is the
// test account's "auth_code", by default "code-" + uid + "-" + a random nonce, new for each
// authorization; "errCode=-2" when "result" is
// "cancel") and "<scheme>://send?errCode=" for a share ("share_result": "success"
// (default), "cancel" or a failure text). The scheme is the registered app id ("wb" + the
// key for Weibo, "fb" + the id for Facebook). Share dialogs answer the same way at once.
// Events go to Library/Logs/social.log without tokens. Any thread.
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "platform/foundation/Value.h"
#include "platform/services/ServiceLog.h"
#include "platform/services/SocialSdk.h"

namespace services {

class LocalSocialSdk : public SocialSdk {
 public:
  LocalSocialSdk(SocialSite site, const foundation::Value& configuration);

  SocialSite site() const override { return site_; }
  bool isInstalled() const override;
  void registerApp(const std::string& appId) override;
  void signIn(std::function<void(const foundation::Result<SocialAccount>&)> completion) override;
  void signOut() override;
  bool handleOpenURL(const std::string& url) override;
  bool handleOpenURL(const std::string& url, SocialApiDelegate& delegate) override;
  bool sendAuthRequest(const std::string& scope, const std::string& state) override;
  bool sendShareRequest(const SocialShareMessage& message) override;
  bool canPresentShareDialog() const override { return isInstalled(); }
  void presentShareDialog(const SocialShareMessage& message,
                          std::function<void(const foundation::Result<foundation::Value>&)> completion) override;

  // Twitter: an OAuth 1.0a header for the test account (its "access_token" as the token,
  // its "token_secret" as the key's secret), signed with HMAC-SHA256 over the method, the
  // address and the sorted parameters. Other networks sign nothing.
  foundation::Result<std::string> signedRequestAuthorization(const std::string& method, const std::string& url,
                                                             const foundation::Value& parameters) override;

  // The scheme of the URLs this network's app opens this app with.
  std::string urlScheme() const;
  // What this app handed to the network (requests and dialogs), oldest first.
  std::vector<SocialShareMessage> sentMessages() const;

 private:
  // -2 for "cancel", 0 for "success" or nothing, -1 for any other text.
  int configuredCode(const char* key) const;
  void record(const SocialShareMessage& message, const char* via);
  foundation::Result<SocialAccount> answer() const;
  SocialSite site_;
  foundation::Value entry_;  // this site's part of the configuration, or null
  ServiceLog log_;
  mutable std::mutex mutex_;
  std::string appId_;
  std::vector<SocialShareMessage> sent_;
};

}  // namespace services
