#include "platform/services/LocalSocialSdk.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Hmac.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <random>

namespace services {

using foundation::Value;

namespace {
foundation::Error socialError(SocialErrorCode code, std::string message) {
  return foundation::Error{kSocialErrorDomain, static_cast<int>(code), std::move(message)};
}

std::string percentEncoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string percentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// "scheme://host?a=1&b=2" split into its scheme, host and query entries.
struct ParsedURL {
  std::string scheme, host;
  Value query = Value::object();
};
std::optional<ParsedURL> parseURL(const std::string& url) {
  const auto colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  ParsedURL p;
  p.scheme = url.substr(0, colon);
  std::string rest = url.substr(colon + 3);
  const auto q = rest.find('?');
  p.host = rest.substr(0, q);
  if (q == std::string::npos) return p;
  std::string query = rest.substr(q + 1);
  std::size_t start = 0;
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const auto eq = pair.find('=');
    if (!pair.empty()) {
      p.query[percentDecoded(pair.substr(0, eq))] = eq == std::string::npos ? "" : percentDecoded(pair.substr(eq + 1));
    }
    start = end + 1;
  }
  return p;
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
  {
    std::lock_guard lock(mutex_);
    appId_ = appId;
  }
  (void)log_.append("register", Value{{"site", socialSiteName(site_)}, {"has_app_id", !appId.empty()}});
}

namespace {
// RFC 3986 percent-encoding, as OAuth 1.0a signs.
std::string oauthEncoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}
}  // namespace

foundation::Result<std::string> LocalSocialSdk::signedRequestAuthorization(const std::string& method,
                                                                           const std::string& url,
                                                                           const foundation::Value& parameters) {
  if (site_ != SocialSite::Twitter) return SocialSdk::signedRequestAuthorization(method, url, parameters);
  auto account = answer();
  if (!account) return account.error();
  std::random_device random;
  std::map<std::string, std::string> signed_{
      {"oauth_token", account->accessToken},
      {"oauth_signature_method", "HMAC-SHA256"},
      {"oauth_timestamp", std::to_string(static_cast<long long>(foundation::toUnixSeconds(foundation::Clock::current().wallNow())))},
      {"oauth_nonce", foundation::hexEncode(std::to_string(random()) + std::to_string(random()))},
      {"oauth_version", "1.0"}};
  std::map<std::string, std::string> all = signed_;
  if (parameters.is_object()) {
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
      if (it->is_string()) all[it.key()] = it->get<std::string>();
    }
  }
  std::string joined;
  for (const auto& [key, value] : all) joined += (joined.empty() ? "" : "&") + oauthEncoded(key) + "=" + oauthEncoded(value);
  const std::string base = oauthEncoded(method) + "&" + oauthEncoded(url) + "&" + oauthEncoded(joined);
  const Value& entry = entry_;
  const std::string key = "&" + oauthEncoded(nonEmptyText(entry["test_account"], "token_secret").value_or(""));
  signed_["oauth_signature"] = foundation::base64Encode(foundation::hmacSha256(key, base));
  std::string header = "OAuth ";
  for (const auto& [name, value] : signed_) {
    header += (header.size() > 6 ? ", " : "") + oauthEncoded(name) + "=\"" + oauthEncoded(value) + "\"";
  }
  return header;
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

std::string LocalSocialSdk::urlScheme() const {
  std::lock_guard lock(mutex_);
  const std::string id = appId_.empty() ? std::string(socialSiteName(site_)) : appId_;
  switch (site_) {
    case SocialSite::Weibo: return "wb" + id;
    case SocialSite::Facebook: return "fb" + id;
    default: return id;
  }
}

std::vector<SocialShareMessage> LocalSocialSdk::sentMessages() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

int LocalSocialSdk::configuredCode(const char* key) const {
  auto result = foundation::textAt(entry_, key);
  if (!result || *result == "success") return 0;
  return *result == "cancel" ? -2 : -1;
}

void LocalSocialSdk::record(const SocialShareMessage& message, const char* via) {
  {
    std::lock_guard lock(mutex_);
    sent_.push_back(message);
  }
  Value fields{{"site", socialSiteName(site_)}, {"via", via}, {"kind", static_cast<int>(message.kind)},
               {"scene", message.scene}};
  if (message.title) fields["title"] = *message.title;
  if (message.pageURL) fields["page_url"] = *message.pageURL;
  (void)log_.append("share", fields);
}

bool LocalSocialSdk::sendAuthRequest(const std::string& scope, const std::string& state) {
  if (!isInstalled()) return false;
  (void)log_.append("auth_request", Value{{"site", socialSiteName(site_)}, {"scope", scope}});
  const int code = configuredCode("result");
  std::string url = urlScheme() + "://oauth?state=" + percentEncoded(state);
  if (code == 0) {
    const Value& a = entry_["test_account"];
    // Like the real app, a new code for every authorization unless one is configured.
    std::string authCode = nonEmptyText(a, "auth_code").value_or("");
    if (authCode.empty()) {
      char nonce[9];
      std::snprintf(nonce, sizeof nonce, "%08x", static_cast<unsigned>(std::random_device{}()));
      authCode = "code-" + nonEmptyText(a, "uid").value_or("") + "-" + nonce;
    }
    url += "&code=" + percentEncoded(authCode);
  } else {
    url += "&errCode=" + std::to_string(code);
  }
  SocialSdk::openURL(url);
  return true;
}

bool LocalSocialSdk::sendShareRequest(const SocialShareMessage& message) {
  if (!isInstalled()) return false;
  record(message, "app");
  SocialSdk::openURL(urlScheme() + "://send?errCode=" + std::to_string(configuredCode("share_result")));
  return true;
}

void LocalSocialSdk::presentShareDialog(const SocialShareMessage& message,
                                        std::function<void(const foundation::Result<Value>&)> completion) {
  if (!isInstalled()) {
    SocialSdk::presentShareDialog(message, std::move(completion));
    return;
  }
  record(message, "dialog");
  const int code = configuredCode("share_result");
  foundation::Result<Value> result =
      code == 0 ? foundation::Result<Value>(Value{{"postId", "post-" + std::to_string(sentMessages().size())}})
      : code == -2 ? foundation::Result<Value>(socialError(SocialErrorCode::Cancelled, "share cancelled"))
                   : foundation::Result<Value>(socialError(SocialErrorCode::Failed, "share failed"));
  if (!completion) return;
  foundation::mainQueue().async([completion = std::move(completion), result] { completion(result); });
}

bool LocalSocialSdk::handleOpenURL(const std::string& url) {
  auto parsed = parseURL(url);
  return parsed && parsed->scheme == urlScheme();
}

bool LocalSocialSdk::handleOpenURL(const std::string& url, SocialApiDelegate& delegate) {
  auto parsed = parseURL(url);
  if (!parsed || parsed->scheme != urlScheme()) return false;
  Value response = Value::object();
  response["type"] = parsed->host == "oauth" ? "auth" : parsed->host == "send" ? "send" : parsed->host;
  int errCode = 0;
  if (auto text = foundation::textAt(parsed->query, "errCode")) {
    try {
      errCode = std::stoi(*text);
    } catch (const std::exception&) {
      errCode = -1;
    }
  }
  response["errCode"] = errCode;
  for (const char* key : {"code", "state"}) {
    if (auto text = foundation::textAt(parsed->query, key)) response[key] = *text;
  }
  (void)log_.append("open_url", Value{{"site", socialSiteName(site_)}, {"type", response["type"]}, {"errCode", errCode}});
  delegate.onResp(response);
  return true;
}

void LocalSocialSdk::signOut() { (void)log_.append("sign_out", Value{{"site", socialSiteName(site_)}}); }

}  // namespace services
