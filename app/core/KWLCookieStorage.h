#pragma once
// The process-wide HTTP cookie store. The session store archives it into the keychain
// and restores it; the HTTP client sends and stores cookies through it. Any thread.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

struct KWLHTTPCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  std::optional<double> expiresUnixSeconds;  // nullopt: a session cookie
  bool secure = false;
  bool httpOnly = false;

  bool operator==(const KWLHTTPCookie&) const = default;
  foundation::Value toValue() const;
  // nullopt when a required field (name, domain) is missing or of the wrong type.
  static std::optional<KWLHTTPCookie> fromValue(const foundation::Value& v);
};

class KWLCookieStorage {
 public:
  static KWLCookieStorage& sharedHTTPCookieStorage();

  std::vector<KWLHTTPCookie> cookies() const;
  // Replaces a cookie with the same name, domain and path.
  void setCookie(const KWLHTTPCookie& cookie);
  void deleteCookie(const KWLHTTPCookie& cookie);
  void deleteAllCookies();

 private:
  mutable std::mutex mutex_;
  std::vector<KWLHTTPCookie> cookies_;
};
