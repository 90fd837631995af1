/*
 * Registers the signed-in operation that changes a user's language and night-time do-not-disturb
 * choice. Both parameters are checked before either is stored, so a request with one bad value
 * changes neither setting.
 */
#include "server/accounts/SettingsOperations.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>

#include "server/core/ApiReply.h"
#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/core/UserStore.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr const char* kLog = "settings";
constexpr std::array<const char*, 6> kLanguages{"zh-Hans", "zh-Hant", "en", "ja", "ko", "ru"};

// The match is exact and case-sensitive: "zh-Hans" passes, while "zh" and "EN" do not.
bool knownLanguage(const std::string& code) {
  for (const char* language : kLanguages) {
    if (code == language) return true;
  }
  return false;
}

}  // namespace

void SettingsOperations::addTo(ApiRouter& router) {
  router.add("updateMySettings", Access::signedIn, [](OperationContext& c) {
    const bool hasLanguage = c.params.contains("preferred_language");
    const auto language = Params::text(c.params, "preferred_language");
    // An absent key leaves the language alone; a key that is present but yields no text is refused
    // like an unknown code.
    if (hasLanguage && (!language || !knownLanguage(*language))) {
      return ApiReply::badParameter("\"preferred_language\" is one of zh-Hans, zh-Hant, en, ja, ko, ru");
    }
    const bool hasQuiet = c.params.contains("enable_no_disturb_at_night");
    const auto quiet = Params::flag(c.params, "enable_no_disturb_at_night");
    if (hasQuiet && !quiet) return ApiReply::badParameter("\"enable_no_disturb_at_night\" is true or false");
    if (language) c.server.users.setPreferredLanguage(c.user(), *language);
    // This tests whether a value was given, not the value itself, so an explicit false is stored
    // too.
    if (quiet) c.server.users.setNoDisturbAtNight(c.user(), *quiet);
    return ApiReply::ok({{"me", ReplyViews::me(c.server, c.user())}});
  });
}

}  // namespace kwlserver
