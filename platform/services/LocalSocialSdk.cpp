#include "platform/services/LocalSocialSdk.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

namespace services {

using foundation::Value;

namespace {
foundation::Error socialError(SocialErrorCode code, std::string message) {
  return foundation::Error{kSocialErrorDomain, static_cast<int>(code), std::move(message)};
}

std::optional<std::string> nonEmptyText(const Value& v, const char* key) {
  auto t = foundation::textAt(v, key);
  if (t && t->empty()) return std::nullopt;
  return t;
}
}  // namespace

LocalSocialSdk::LocalSocialSdk(SocialSite site, const Value& configuration) : site_(site), log_("social") {
  const Value* entry = foundation::find(configuration, socialSiteName(site));
  if (entry && entry->is_object() && foundation::find(*entry, "test_account")) entry_ = *entry;
}

bool LocalSocialSdk::isInstalled() const { return entry_.is_object(); }

void LocalSocialSdk::registerApp(const std::string& appId) {
  (void)log_.append("register", Value{{"site", socialSiteName(site_)}, {"has_app_id", !appId.empty()}});
}

foundation::Result<SocialAccount> LocalSocialSdk::answer() const {
  const std::string name = socialSiteName(site_);
  if (!isInstalled()) return socialError(SocialErrorCode::NotInstalled, name + " is not installed");
  if (auto result = foundation::textAt(entry_, "result"); result && *result != "success") {
    if (*result == "cancel") return socialError(SocialErrorCode::Cancelled, "sign-in cancelled");
    return socialError(SocialErrorCode::Failed, *result);
  }
  const Value& a = entry_["test_account"];
  auto uid = nonEmptyText(a, "uid");
  auto token = nonEmptyText(a, "access_token");
  if (!a.is_object() || !uid || !token) {
    return socialError(SocialErrorCode::InvalidConfiguration,
                       "the " + name + " test account needs the texts \"uid\" and \"access_token\"");
  }
  SocialAccount account;
  account.site = site_;
  account.userId = *uid;
  account.accessToken = *token;
  account.refreshToken = nonEmptyText(a, "refresh_token");
  if (auto lifetime = foundation::numberAt(a, "expires_in"); lifetime && *lifetime > 0) {
    account.expiresAt = foundation::toUnixSeconds(foundation::Clock::current().wallNow()) + *lifetime;
  }
  account.unionId = nonEmptyText(a, "union_id");
  account.name = nonEmptyText(a, "name");
  account.avatarURL = nonEmptyText(a, "avatar_url");
  account.bio = nonEmptyText(a, "bio");
  return account;
}

void LocalSocialSdk::signIn(std::function<void(const foundation::Result<SocialAccount>&)> completion) {
  foundation::Result<SocialAccount> result = answer();
  Value fields{{"site", socialSiteName(site_)}, {"ok", result.ok()}};
  if (result.ok()) {
    fields["uid"] = result->userId;
  } else {
    fields["error"] = result.error().message;
  }
  (void)log_.append("sign_in", fields);
  if (!completion) return;
  foundation::mainQueue().async([completion = std::move(completion), result] { completion(result); });
}

void LocalSocialSdk::signOut() { (void)log_.append("sign_out", Value{{"site", socialSiteName(site_)}}); }

}  // namespace services
