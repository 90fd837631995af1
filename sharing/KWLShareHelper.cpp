#include "sharing/KWLShareHelper.h"

#include "platform/foundation/Json.h"

#include <utility>
#include <vector>

#include "app/core/KWLAppKey.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/modelbase/KWLServerDateFormatter.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSLocale+KWLAdditions.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

using services::SocialAccount;
using services::SocialSdk;
using services::SocialSite;

namespace {
constexpr const char* kLog = "KWLShareHelper";

SocialSite siteForType(std::int64_t type) {
  switch (type) {
    case 2: return SocialSite::Weibo;
    case 3: return SocialSite::WeChat;
    case 5: return SocialSite::Facebook;
    case 6: return SocialSite::Twitter;
    default: return SocialSite::Unknown;
  }
}

std::optional<std::string> expiry(const SocialAccount& a) {
  if (!a.expiresAt) return std::nullopt;
  return KWLServerDateFormatter::stringFromDateForServer(foundation::fromUnixSeconds(*a.expiresAt));
}

std::optional<std::string> present(const std::string& s) { return s.empty() ? std::nullopt : std::optional(s); }

using Field = std::pair<const char*, std::optional<std::string>>;
// Adds fields in order up to the first one without a value.
void addUntilMissing(foundation::Value& out, const std::vector<Field>& fields) {
  for (const auto& [key, value] : fields) {
    if (!value) return;
    out[key] = *value;
  }
}
}  // namespace

KWLShareHelper& KWLShareHelper::shareInstance() {
  static KWLShareHelper* helper = new KWLShareHelper();
  return *helper;
}

foundation::Value KWLShareHelper::siteParameters(const SocialAccount& a) {
  foundation::Value p = foundation::Value::object();
  switch (a.site) {
    case SocialSite::Weibo:
      addUntilMissing(p, {{"site", "weibo"},
                          {"access_token", present(a.accessToken)},
                          {"site_user_uid", present(a.userId)},
                          {"expires_at", expiry(a)},
                          {"site_user_name", a.name},
                          {"site_user_avatar_url", a.avatarURL},
                          {"site_user_bio", a.bio},
                          {"refresh_token", a.refreshToken}});
      break;
    case SocialSite::WeChat: {
      const std::vector<Field> fields = {{"site", "wechat"},
                                         {"access_token", present(a.accessToken)},
                                         {"refresh_token", a.refreshToken},
                                         {"expires_at", expiry(a)},
                                         {"wechat_union_id", a.unionId},
                                         {"site_user_uid", present(a.userId)},
                                         {"site_user_name", a.name},
                                         {"site_user_avatar_url", a.avatarURL},
                                         {"site_app_id", KWLAppKey::wechatAppKey()},
                                         {"preferred_language", kwl_deviceLanguageToAppLanguage()}};
      for (const auto& [key, value] : fields) {
        if (value) p[key] = *value;
      }
      break;
    }
    case SocialSite::Facebook:
      addUntilMissing(p, {{"site", "facebook"},
                          {"access_token", present(a.accessToken)},
                          {"site_user_name", a.name},
                          {"site_user_uid", present(a.userId)}});
      break;
    case SocialSite::Twitter:
      addUntilMissing(p, {{"site", "twitter"},
                          {"access_token", present(a.accessToken)},
                          {"site_user_uid", present(a.userId)},
                          {"site_user_name", a.name},
                          {"site_user_avatar_url", a.avatarURL}});
      break;
    default:
      break;
  }
  return p;
}

void KWLShareHelper::applicationDidFinishLaunchingWithOptions(const foundation::Value&) {
  if (auto key = KWLAppKey::wechatAppKey()) SocialSdk::shared(SocialSite::WeChat)->registerApp(*key);
  if (auto key = KWLInfoPlistManager::sharedInstance().weiboAppKey()) SocialSdk::shared(SocialSite::Weibo)->registerApp(*key);
  SocialSdk::shared(SocialSite::Facebook)->registerApp(KWLAppKey::appBundleID());
}

void KWLShareHelper::refershLoginInfoWithType(std::int64_t type) {
  if (type != 2) return;
  // The stored Weibo token is renewed by signing in again once the SDK answers.
  ++weiboRefreshes_;
  SocialSdk::shared(SocialSite::Weibo)->signIn([](const foundation::Result<SocialAccount>& r) {
    if (!r) return;
    KWLUtility::saveOAuth(r->accessToken, r->userId, r->refreshToken, expiry(*r));
  });
}

void KWLShareHelper::applicationDidBecomeActive() {}

void KWLShareHelper::applicationOpenURL(const std::string& url, const std::optional<std::string>&,
                                        const foundation::Value&) {
  for (auto site : {SocialSite::Weibo, SocialSite::WeChat, SocialSite::Facebook}) {
    SocialSdk::shared(site)->handleOpenURL(url);
  }
}

void KWLShareHelper::loginWithType(std::int64_t type, LoginSuccess success, LoginFailure failure) {
  if (type == 7) {
    foundation::logWarning(kLog, "Line sign-in is not available in this build");
    if (failure) failure(std::nullopt);
    return;
  }
  const SocialSite site = siteForType(type);
  if (site == SocialSite::Unknown) return;
  SocialSdk::shared(site)->signIn([success = std::move(success), failure = std::move(failure)](
                                      const foundation::Result<SocialAccount>& result) {
    if (!result) {
      if (failure) failure(result.error());
      return;
    }
    if (result->accessToken.empty() || result->userId.empty()) {
      if (failure) failure(std::nullopt);
      return;
    }
    if (success) success(siteParameters(*result));
  });
}

void KWLShareHelper::logoutWithType(std::int64_t type, std::function<void()> success, std::function<void()>) {
  const SocialSite site = siteForType(type);
  if (type == 7) {
    if (success) success();
    return;
  }
  if (site != SocialSite::Weibo && site != SocialSite::Facebook && site != SocialSite::Twitter) return;
  SocialSdk::shared(site)->signOut();
  if (site == SocialSite::Weibo) KWLUtility::weiboLogout();
  if (success) success();
}
