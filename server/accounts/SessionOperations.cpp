#include "server/accounts/SessionOperations.h"
#include "server/accounts/ProfileChecks.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <variant>

#include "server/accounts/PhoneNumberCheck.h"
#include "server/accounts/SmsOutbox.h"
#include "server/accounts/VerificationOperations.h"
#include "server/accounts/VideoCertificateOperations.h"
#include "server/accounts/VipOperations.h"
#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/RateCounters.h"
#include "server/core/ReplyViews.h"
#include "server/core/Secrets.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/core/SocialStore.h"
#include "server/core/UserStore.h"
#include "server/core/VerificationCodeStore.h"

namespace kwlserver {

using nlohmann::json;

namespace {

// An avatar address that names an uploaded picture (".../uploads/photos/<32 hex digits>.jpg"):
// its file's name.
std::optional<std::string> uploadedPictureName(const std::optional<std::string>& url) {
  static const std::string kPath = "/uploads/photos/";
  if (!url) return std::nullopt;
  const auto at = url->rfind(kPath);
  if (at == std::string::npos) return std::nullopt;
  const std::string name = url->substr(at + kPath.size());
  if (name.size() != 36 || name.compare(32, 4, ".jpg") != 0 ||
      name.find_first_not_of("0123456789abcdef") != 32) {
    return std::nullopt;
  }
  return name;
}

// The user's uploaded avatar gives way to the address `next`: its file is removed once the
// change is committed, unless a photo or another user's avatar names it (as uploadAvatar
// removes the avatar it replaces).
void forgetUploadedAvatar(OperationContext& c, const std::string& next) {
  const auto user = c.server.users.find(c.user());
  const auto name = user ? uploadedPictureName(user->avatarUrl) : std::nullopt;
  if (!name || c.server.uploadDir.empty() || uploadedPictureName(next) == name) return;
  if (c.server.db.queryOne("SELECT 1 FROM photos WHERE file_name = ? LIMIT 1", {*name})) return;
  if (c.server.db.queryOne("SELECT 1 FROM users WHERE id != ? AND avatar_url IS NOT NULL AND substr(avatar_url, -37) = ? "
                           "LIMIT 1",
                           {c.user(), "/" + *name})) {
    return;
  }
  c.afterCommit.push_back([path = c.server.uploadDir + "/photos/" + *name] {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  });
}

constexpr const char* kLog = "session";
constexpr std::int64_t kRecentlyStoppedMs = 60 * 1000;
constexpr std::int64_t kIdleBroadcastMs = 5 * 60 * 1000;

bool digits(const std::string& text, std::size_t min, std::size_t max) {
  return text.size() >= min && text.size() <= max && text.find_first_not_of("0123456789") == std::string::npos;
}

struct Phone {
  std::string callingCode, lineNumber;
};

// The phone number of a request, or the reply refusing it.
std::variant<Phone, ApiReply> phoneOf(const json& params) {
  auto code = Params::text(params, "calling_code");
  auto line = Params::text(params, "line_number");
  if (!code || !digits(*code, 1, 4)) return ApiReply::badParameter("\"calling_code\" must be 1 to 4 digits");
  const PhoneNumberCheck check = PhoneNumberCheck::check(*code, line.value_or(""));
  switch (check.problem) {
    case PhoneNumberProblem::none:
      return Phone{*code, *check.national};
    case PhoneNumberProblem::callingCode:
      return ApiReply::badParameter("国际区号不正确");
    case PhoneNumberProblem::length:
      return ApiReply::badParameter("手机号码位数不对");
    case PhoneNumberProblem::notForCallingCode:
      return ApiReply::badParameter("该号码不属于所选的国家或地区");
    case PhoneNumberProblem::form:
      break;
  }
  return ApiReply::badParameter("请填写正确的手机号码");
}

constexpr std::int64_t kHourMs = 3600 * 1000;

// The wrong codes a number's codes may take in all in an hour, from any number of clients:
// a number is sent at most smsCodesPerNumberPerHour codes an hour and each takes its share of
// these, so a guess hits a 6-digit code no more often than once in 10^6 / 5,000 = 200 hours
// on average, however many addresses guess.
constexpr std::int64_t kWrongCodesPerNumberPerHour = 5000;

CodeBudgets codeBudgets(const ServerConfig& config) {
  const std::int64_t perCode =
      std::max<std::int64_t>(1, kWrongCodesPerNumberPerHour / std::max<std::int64_t>(1, config.smsCodesPerNumberPerHour));
  // A code's count outlasts the code: it lives its lifetime after the last request that joined
  // it, and requests join only the newest code, within the hour its SMS were used up.
  const std::int64_t codeWindowMs = 24 * kHourMs + 2 * config.smsCodeLifetimeSeconds * 1000;
  return {{config.smsCodeAttempts, kHourMs}, {config.smsCodeFailuresPerHour, kHourMs}, {perCode, codeWindowMs}};
}

// The client a request counts as, from its socket's address: what a caller says of itself
// (X-Forwarded-For and the like) plays no part.
std::string clientOf(const OperationContext& c) { return VerificationCodeStore::clientOf(c.remoteAddr); }

// A number as the log shows it: its last four digits.
std::string masked(const Phone& p) {
  const std::size_t shown = std::min<std::size_t>(4, p.lineNumber.size());
  return "+" + p.callingCode + " " + std::string(p.lineNumber.size() - shown, '*') +
         p.lineNumber.substr(p.lineNumber.size() - shown);
}

// Whether the client may ask for a code now: a few an hour per client, whatever the numbers.
// This binds only the client that asks.
std::optional<ApiReply> askRefusal(OperationContext& c, const Phone& p, const std::string& client) {
  const RateLimit perClient{c.server.config.smsCodesPerAddressPerHour, kHourMs};
  if (RateCounters(c.server.db).take("sms_address", client, perClient, 1, c.nowMs) == 0) {
    c.server.log.warning(kLog, "refused a verification code for " + masked(p) + ": too many from one address this hour");
    return ApiReply::error(429, "too_many_codes", "获取验证码过于频繁，请一小时后再试");
  }
  return std::nullopt;
}

// Whether a new SMS may go to the number now: one per interval and a few an hour, whoever
// asks, so that nobody can flood a phone. Takes from both counters only when both allow it.
bool takeSending(OperationContext& c, const Phone& p) {
  const ServerConfig& config = c.server.config;
  RateCounters counters(c.server.db);
  const std::string number = p.callingCode + " " + p.lineNumber;
  const RateLimit pace{1, config.smsCodeIntervalSeconds * 1000};
  const RateLimit hourly{config.smsCodesPerNumberPerHour, kHourMs};
  const bool paced = config.smsCodeIntervalSeconds <= 0 || counters.used("sms_interval", number, pace, c.nowMs) == 0;
  if (!paced || counters.used("sms_number", number, hourly, c.nowMs) >= hourly.limit) return false;
  if (config.smsCodeIntervalSeconds > 0) counters.take("sms_interval", number, pace, 1, c.nowMs);
  counters.take("sms_number", number, hourly, 1, c.nowMs);
  return true;
}

// The refusal of a code; the tries a wrong code used up stay counted.
ApiReply codeRefusal(CodeCheck check) {
  switch (check) {
    case CodeCheck::spent:
      return ApiReply::error(429, "too_many_attempts", "验证码错误次数过多，请一小时后再试");
    case CodeCheck::notAsked:
      // Asking for a code makes this client one whose codes are checked.
      return ApiReply::error(429, "code_not_asked", "验证码已失效，请重新获取");
    case CodeCheck::wrong:
      return ApiReply::error(400, "wrong_code", "验证码不正确").keepingChanges();
    default:
      return ApiReply::error(400, "no_code", "验证码已失效，请重新获取").keepingChanges();
  }
}

// Checks the request's code for the number: sign-in and a phone change share the budgets.
CodeCheck checkCode(OperationContext& c, const Phone& p) {
  return c.server.codes.check(p.callingCode, p.lineNumber, clientOf(c), Params::text(c.params, "code").value_or(""),
                              c.nowMs, codeBudgets(c.server.config));
}

ApiReply bannedRefusal() { return ApiReply::error(403, "account_banned", "该账号已被封禁"); }

json signedInData(OperationContext& c, std::int64_t userId, bool isNew) {
  const std::string key =
      c.server.sessions.create(userId, c.nowMs, c.server.config.sessionLifetimeSeconds * 1000);
  return {{"me", ReplyViews::me(c.server, userId)}, {"session_key", key}, {"is_new", isNew}};
}

void applyLanguage(OperationContext& c, std::int64_t userId) {
  if (auto language = Params::text(c.params, "preferred_language"); language && !language->empty() && language->size() <= 16) {
    c.server.users.setPreferredLanguage(userId, *language);
  }
}

ApiReply phoneLogin(OperationContext& c) {
  auto phone = phoneOf(c.params);
  if (auto* refusal = std::get_if<ApiReply>(&phone)) return *refusal;
  const auto& p = std::get<Phone>(phone);
  const CodeCheck check = checkCode(c, p);
  if (check != CodeCheck::accepted) return codeRefusal(check);
  bool isNew = false;
  auto userId = c.server.users.findByPhone(p.callingCode, p.lineNumber);
  if (userId && SocialStore(c.server.db).isAccountBanned(*userId)) return bannedRefusal();
  // A number a banned account held starts no new account, however it was freed.
  if (!userId && SocialStore(c.server.db).isNumberBanned(p.callingCode, p.lineNumber)) return bannedRefusal();
  if (!userId) {
    const std::string tail = p.lineNumber.substr(p.lineNumber.size() - 4);
    userId = c.server.users.create("用户" + tail, c.server.config.initialBars, c.nowMs);
    c.server.users.setPhone(*userId, p.callingCode, p.lineNumber);
    isNew = true;
  }
  applyLanguage(c, *userId);
  c.server.log.info(kLog, "user " + std::to_string(*userId) + " signed in by phone" + (isNew ? " (new)" : ""));
  return ApiReply::ok(signedInData(c, *userId, isNew));
}

ApiReply socialLogin(OperationContext& c, const std::string& site) {
  const auto& accounts = c.server.config.socialAccounts;
  auto account = accounts.find(site);
  const auto uid = Params::text(c.params, "site_user_uid").value_or("");
  const auto token = Params::text(c.params, "access_token").value_or("");
  if (account == accounts.end() || account->second.uid != uid || account->second.accessToken != token) {
    c.server.log.warning(kLog, "refused a " + site.substr(0, 20) + " sign-in: not a configured test account");
    return ApiReply::error(400, "unknown_account", "this " + site.substr(0, 20) +
                                                       " account cannot sign in here: only the test accounts of the "
                                                       "server's configuration can");
  }
  bool isNew = false;
  auto userId = c.server.users.findBySocial(site, uid);
  if (userId && SocialStore(c.server.db).isAccountBanned(*userId)) return bannedRefusal();
  if (!userId) {
    std::string name = Params::trimmed(Params::text(c.params, "site_user_name").value_or(account->second.name));
    if (name.empty()) name = site + " " + uid.substr(0, 8);
    userId = c.server.users.create(name.substr(0, 90), c.server.config.initialBars, c.nowMs);
    if (auto avatar = Params::text(c.params, "site_user_avatar_url"); avatar && avatar->size() <= 1024) {
      c.server.users.setAvatarUrl(*userId, *avatar);
    }
    if (auto bio = Params::text(c.params, "site_user_bio"); bio && bio->size() <= 1024) {
      c.server.users.setBio(*userId, *bio);
    }
    c.server.users.linkSocial(site, uid, *userId);
    isNew = true;
  }
  applyLanguage(c, *userId);
  c.server.log.info(kLog, "user " + std::to_string(*userId) + " signed in through " + site + (isNew ? " (new)" : ""));
  return ApiReply::ok(signedInData(c, *userId, isNew));
}

json bindings(OperationContext& c) {
  auto u = c.server.users.find(c.user());
  json data = {
      {"phonenumber", u && u->lineNumber ? json{{"calling_code", u->callingCode.value_or("")}, {"line_number", *u->lineNumber}}
                                         : json(nullptr)},
      {"certificate_enable", c.server.config.realNameRequired},
      {"video_certificate_enable", c.server.config.videoCertificateRequired},
      {"avatar_setting_enable", false},
      {"alipay_binding_enable", false},
      {"certificate", VerificationOperations::certificateView(c.server, c.user())},
      {"certificate_extra", VerificationOperations::certificateExtra()},
      {"vip", VipOperations::vipView(c.server, c.user())},
      {"video_certificate", VideoCertificateOperations::certificateView(c.server, c.user())},
      {"video_certificate_extra", VideoCertificateOperations::certificateExtra()},
      {"tips", ""},
  };
  for (const auto& site : c.server.users.socialSites(c.user())) data[site + "_username"] = u ? u->username : "";
  return data;
}

}  // namespace

void SessionOperations::addTo(ApiRouter& router) {
  router.add("getLoginMethods", Access::open, [](OperationContext& c) {
    json methods = json::array();
    for (const char* site : {"wechat", "weibo", "facebook"}) {
      if (c.server.config.socialAccounts.count(site)) methods.push_back(site);
    }
    return ApiReply::ok({{"login_method", methods}, {"tips", c.server.config.loginTips}, {"is_review", false}});
  });

  router.add("sendVerificationCode", Access::open, [](OperationContext& c) {
    auto phone = phoneOf(c.params);
    if (auto* refusal = std::get_if<ApiReply>(&phone)) return *refusal;
    const auto& p = std::get<Phone>(phone);
    const std::string client = clientOf(c);
    if (auto refusal = askRefusal(c, p, client)) return *refusal;
    const std::int64_t lifetimeMs = c.server.config.smsCodeLifetimeSeconds * 1000;
    // While the number's pace or hourly cap holds back a new SMS, the request joins the last
    // code sent, which the phone has: it is answered like a sent code, and the client becomes
    // one whose checks of that code count. With no unused code to join (none sent, or the
    // last one was used, which only whoever holds the phone can do) a new code goes anyway.
    const bool sending = takeSending(c, p);
    if (!sending) {
      if (auto last = c.server.codes.newestUnused(p.callingCode, p.lineNumber)) {
        c.server.codes.join(*last, client, c.nowMs, lifetimeMs);
        c.server.log.info(kLog, "verification code asked again for " + masked(p) + ": the last one sent stands");
        return ApiReply::ok(json::object());
      }
    }
    const std::string code = c.server.config.fixedSmsCode.value_or(Secrets::randomDigits(6));
    c.server.codes.issue(p.callingCode, p.lineNumber, code, client, c.nowMs, lifetimeMs);
    // There is no SMS gateway. The code never reaches the log; a development server hands
    // it to its outbox file.
    if (const auto& outbox = c.server.config.smsOutbox) {
      std::string error;
      if (!SmsOutbox::deliver(*outbox, p.callingCode, p.lineNumber, code, &error)) {
        c.server.log.warning(kLog, error);
        return ApiReply::error(500, "sms_failed", "验证码发送失败，请稍后再试");
      }
    }
    c.server.log.info(kLog, "verification code issued for " + masked(p));
    return ApiReply::ok(json::object());
  });

  router.add("login", Access::open, [](OperationContext& c) {
    if (auto site = Params::text(c.params, "site")) return socialLogin(c, *site);
    if (c.params.contains("line_number")) return phoneLogin(c);
    return ApiReply::badParameter("sign in with \"site\" and its token, or with \"calling_code\", \"line_number\" and \"code\"");
  });

  // Sign-out: the key of the request is ended, so a copy of it signs nobody in.
  router.add("logout", Access::signedIn, [](OperationContext& c) {
    c.server.sessions.end(Params::text(c.params, "session_key").value_or(""));
    c.server.log.info(kLog, "user " + std::to_string(c.user()) + " signed out");
    return ApiReply::ok(json::object());
  });

  router.add("readMe", Access::signedIn, [](OperationContext& c) {
    auto& db = c.server.db;
    // The user's own agent (the relation "me" carries: accepted, else invited), and for an
    // agent the broadcasters now in the team ("n_braodcasters", the key as clients spell it).
    json agent = nullptr;
    if (auto r = db.queryOne("SELECT agent_id FROM agency_relations WHERE broadcaster_id = ? AND status IN ('accepted', "
                             "'invited') ORDER BY status = 'accepted' DESC, updated_ms DESC LIMIT 1",
                             {c.user()})) {
      agent = ReplyViews::user(c.server, r->integer(0), c.userId);
    }
    const std::int64_t team =
        db.queryInteger("SELECT COUNT(*) FROM agency_relations WHERE agent_id = ? AND status = 'accepted'", {c.user()});
    return ApiReply::ok({{"me", ReplyViews::me(c.server, c.user())},
                         {"top_sponsors", ReplyViews::users(c.server, c.server.gifts.topSponsors(c.user(), std::nullopt, 3, 0), c.userId)},
                         {"week_top_sponsors",
                          ReplyViews::users(c.server, c.server.gifts.topSponsors(c.user(), c.nowMs - 7LL * 24 * 3600 * 1000, 3, 0), c.userId)},
                         {"agent_user", agent},
                         {"n_braodcasters", team},
                         {"external_link_tips", ProfileChecks::kExternalLinkTips}});
  });

  router.add("updateMe", Access::signedIn, [](OperationContext& c) {
    auto& users = c.server.users;
    if (c.params.contains("username")) {
      const auto name = Params::trimmed(Params::text(c.params, "username").value_or(""));
      if (name.empty() || Params::characters(name) > 30) return ApiReply::badParameter("昵称需为1到30个字");
      if (auto refusal = ProfileChecks::nameRefusal(c.server, c.user(), name, c.nowMs)) return *refusal;
      users.setUsername(c.user(), name, c.nowMs);
    }
    if (c.params.contains("bio")) {
      const auto bio = Params::text(c.params, "bio").value_or("");
      if (Params::characters(bio) > 200) return ApiReply::badParameter("简介不能超过200个字");
      users.setBio(c.user(), bio);
    }
    if (auto slug = Params::text(c.params, "slug")) {
      if (auto refusal = ProfileChecks::slugRefusal(c.server, c.user(), *slug)) return *refusal;
      users.setSlug(c.user(), *slug);
    }
    if (auto link = Params::text(c.params, "external_link")) {
      if (auto refusal = ProfileChecks::linkRefusal(*link)) return *refusal;
      users.setExternalLink(c.user(), *link);
    }
    if (auto avatar = Params::text(c.params, "avatar_url")) {
      if (avatar->size() > 1024) return ApiReply::badParameter("\"avatar_url\" is at most 1024 bytes");
      forgetUploadedAvatar(c, *avatar);
      users.setAvatarUrl(c.user(), *avatar);
    }
    applyLanguage(c, c.user());
    return ApiReply::ok({{"me", ReplyViews::me(c.server, c.user())}});
  });

  router.add("updatePhonenumber", Access::signedIn, [](OperationContext& c) {
    auto phone = phoneOf(c.params);
    if (auto* refusal = std::get_if<ApiReply>(&phone)) return *refusal;
    const auto& p = std::get<Phone>(phone);
    const CodeCheck check = checkCode(c, p);
    if (check != CodeCheck::accepted) return codeRefusal(check);
    if (auto owner = c.server.users.findByPhone(p.callingCode, p.lineNumber); owner && *owner != c.user()) {
      return ApiReply::error(400, "phone_taken", "该手机号码已绑定其他帐号");
    }
    if (SocialStore(c.server.db).isNumberBanned(p.callingCode, p.lineNumber)) {
      return ApiReply::error(403, "number_banned", "该手机号码已被封禁");
    }
    c.server.users.setPhone(c.user(), p.callingCode, p.lineNumber);
    // A new number ends the account's sessions on every other device.
    c.server.sessions.endOthers(c.user(), Params::text(c.params, "session_key").value_or(""));
    return ApiReply::ok({{"me", ReplyViews::me(c.server, c.user())}});
  });

  router.add("getMyAccountBindings", Access::signedIn, [](OperationContext& c) { return ApiReply::ok(bindings(c)); });
  router.add("checkBroadcast", Access::signedIn, [](OperationContext& c) { return ApiReply::ok(bindings(c)); });

  router.add("readHeartbeat", Access::signedIn, [](OperationContext& c) {
    const auto latitude = Params::number(c.params, "location_latitude");
    const auto longitude = Params::number(c.params, "location_longitude");
    if (latitude && longitude && *latitude >= -90 && *latitude <= 90 && *longitude >= -180 && *longitude <= 180) {
      c.server.users.setLocation(c.user(), *latitude, *longitude, c.nowMs);
    }
    for (auto id : c.server.broadcasts.stopIdle(c.nowMs - kIdleBroadcastMs, c.nowMs)) {
      c.server.log.info(kLog, "broadcast " + std::to_string(id) + " stopped: no publisher and no ping for 5 minutes");
    }
    return ApiReply::ok({{"is_blacklisted", SocialStore(c.server.db).isAccountBanned(c.user())},
                         {"recent_stopped_broadcast_ids", c.server.broadcasts.stoppedSince(c.nowMs - kRecentlyStoppedMs)}});
  });

  router.add("getKVs", Access::open, [](OperationContext& c) { return ApiReply::ok({{"kvs", *c.server.kvs}}); });

  router.add("updateHostRanking", Access::signedIn, [](OperationContext&) { return ApiReply::ok(json::object()); });

  router.add("getUserIP", Access::signedIn, [](OperationContext& c) { return ApiReply::ok({{"ip", c.remoteAddr}}); });
}

}  // namespace kwlserver
