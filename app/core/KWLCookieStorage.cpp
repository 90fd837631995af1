#include "app/core/KWLCookieStorage.h"

#include <algorithm>

#include "platform/foundation/Json.h"

using foundation::Value;

Value KWLHTTPCookie::toValue() const {
  Value v{{"name", name}, {"value", value}, {"domain", domain}, {"path", path},
          {"secure", secure}, {"httpOnly", httpOnly}};
  if (expiresUnixSeconds) v["expires"] = *expiresUnixSeconds;
  return v;
}

std::optional<KWLHTTPCookie> KWLHTTPCookie::fromValue(const Value& v) {
  auto name = foundation::textAt(v, "name");
  auto domain = foundation::textAt(v, "domain");
  if (!name || name->empty() || !domain) return std::nullopt;
  KWLHTTPCookie c;
  c.name = *name;
  c.domain = *domain;
  c.value = foundation::textAt(v, "value").value_or("");
  c.path = foundation::textAt(v, "path").value_or("/");
  c.expiresUnixSeconds = foundation::numberAt(v, "expires");
  c.secure = foundation::boolAt(v, "secure").value_or(false);
  c.httpOnly = foundation::boolAt(v, "httpOnly").value_or(false);
  return c;
}

KWLCookieStorage& KWLCookieStorage::sharedHTTPCookieStorage() {
  static auto* storage = new KWLCookieStorage;
  return *storage;
}

std::vector<KWLHTTPCookie> KWLCookieStorage::cookies() const {
  std::lock_guard lock(mutex_);
  return cookies_;
}

namespace {
bool sameSlot(const KWLHTTPCookie& a, const KWLHTTPCookie& b) {
  return a.name == b.name && a.domain == b.domain && a.path == b.path;
}
}  // namespace

void KWLCookieStorage::setCookie(const KWLHTTPCookie& cookie) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](const auto& c) { return sameSlot(c, cookie); });
  if (it != cookies_.end()) {
    *it = cookie;
  } else {
    cookies_.push_back(cookie);
  }
}

void KWLCookieStorage::deleteCookie(const KWLHTTPCookie& cookie) {
  std::lock_guard lock(mutex_);
  std::erase_if(cookies_, [&](const auto& c) { return sameSlot(c, cookie); });
}

void KWLCookieStorage::deleteAllCookies() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
}
