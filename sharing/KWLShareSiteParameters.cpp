/*
 * Turns a signed-in account into the parameter object for the server, with a different set of
 * fields for each network. Each case lists its fields as optional values, and one loop at the end
 * copies those that are set, so an absent field is left out rather than sent as null.
 */
#include "sharing/KWLShareSiteParameters.h"

#include "platform/foundation/Json.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/KWLAppKey.h"
#include "app/core/NSLocale+KWLAdditions.h"
#include "models/base/KWLServerDateFormatter.h"

using services::SocialAccount;
using services::SocialSite;

namespace {
std::optional<std::string> expiry(const SocialAccount& a) {
  // An account without an expiry time gets no expires_at field at all.
  if (!a.expiresAt) return std::nullopt;
  return KWLServerDateFormatter::stringFromDateForServer(foundation::fromUnixSeconds(*a.expiresAt));
}

// The token and user identifier are plain strings in which empty means absent; this makes them
// optional so that the loop can skip them.
std::optional<std::string> present(const std::string& s) { return s.empty() ? std::nullopt : std::optional(s); }
}  // namespace

foundation::Value kwl_siteParameters(const SocialAccount& a) {
  using Field = std::pair<const char*, std::optional<std::string>>;
  std::vector<Field> fields;
  switch (a.site) {
    case SocialSite::Weibo:
      fields = {{"site", "weibo"},
                {"access_token", present(a.accessToken)},
                {"site_user_uid", present(a.userId)},
                {"expires_at", expiry(a)},
                {"site_user_name", a.name},
                {"site_user_avatar_url", a.avatarURL},
                {"site_user_bio", a.bio},
                {"refresh_token", a.refreshToken}};
      break;
    case SocialSite::WeChat:
      // WeChat alone also sends the union identifier, the app's own key and the preferred
      // language.
      fields = {{"site", "wechat"},
                {"access_token", present(a.accessToken)},
                {"refresh_token", a.refreshToken},
                {"expires_at", expiry(a)},
                {"wechat_union_id", a.unionId},
                {"site_user_uid", present(a.userId)},
                {"site_user_name", a.name},
                {"site_user_avatar_url", a.avatarURL},
                {"site_app_id", KWLAppKey::wechatAppKey()},
                {"preferred_language", kwl_deviceLanguageToAppLanguage()}};
      break;
    case SocialSite::Facebook:
      fields = {{"site", "facebook"},
                {"access_token", present(a.accessToken)},
                {"site_user_name", a.name},
                {"site_user_uid", present(a.userId)}};
      break;
    case SocialSite::Twitter:
      fields = {{"site", "twitter"},
                {"access_token", present(a.accessToken)},
                {"site_user_uid", present(a.userId)},
                {"site_user_name", a.name},
                {"site_user_avatar_url", a.avatarURL}};
      break;
    default:
      break;
  }
  // Starts as an object and not as null, so a site without a case above still yields an empty
  // object.
  foundation::Value p = foundation::Value::object();
  for (const auto& [key, value] : fields) {
    // A Facebook account with a token and user but no name gives just site, access_token and
    // site_user_uid.
    if (value) p[key] = *value;
  }
  return p;
}
