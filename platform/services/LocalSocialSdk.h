#pragma once
// A social network on this machine: its app counts as installed only when the
// configuration names a test account for it. Configuration (the caller's "social"
// section): {"<site name>": {"test_account": {"uid": text, "access_token": text,
// "refresh_token"?, "expires_in"? (seconds), "union_id"?, "name"?, "avatar_url"?, "bio"?},
// "result"?: "success" | "cancel" | <failure text>}}. Sign-in answers on the main queue
// with the account (expiry = now + expires_in), a cancel, or the failure text; a test
// account without uid or token is reported as a configuration error.
// Events go to Library/Logs/social.log without tokens. Any thread.
#include <string>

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

 private:
  foundation::Result<SocialAccount> answer() const;
  SocialSite site_;
  foundation::Value entry_;  // this site's part of the configuration, or null
  ServiceLog log_;
};

}  // namespace services
