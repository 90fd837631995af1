#pragma once
// A social network's SDK (WeChat, Weibo, Facebook, Twitter): whether its app is installed,
// sign-in yielding the network's account (token and profile) or an error, sign-out and
// the return URL hand-over. Any thread; completions run on the main queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace services {

enum class SocialSite { Unknown = 0, WeChat, Weibo, Facebook, Twitter };

// "wechat", "weibo", "facebook", "twitter"; "" for Unknown.
const char* socialSiteName(SocialSite site);
SocialSite socialSiteFromName(const std::string& name);

// What a sign-in yields: the network's user and token. Absent fields were not given.
struct SocialAccount {
  SocialSite site = SocialSite::Unknown;
  std::string userId;       // uid; WeChat: the open id
  std::string accessToken;  // a secret: never log it
  std::optional<std::string> refreshToken;
  std::optional<double> expiresAt;  // seconds since 1970
  std::optional<std::string> unionId;  // WeChat
  std::optional<std::string> name;     // nickname or screen name
  std::optional<std::string> avatarURL;
  std::optional<std::string> bio;
};

// Receives what a network's app hands back through a URL that opened this app: a request it
// makes of this app, or its response to one this app made. Called during handleOpenURL.
class SocialApiDelegate {
 public:
  virtual ~SocialApiDelegate() = default;
  virtual void onReq(const foundation::Value& /*request*/) {}
  virtual void onResp(const foundation::Value& /*response*/) {}
};

enum class SocialErrorCode { Unknown = 0, NotInstalled = 1, Cancelled = 2, InvalidConfiguration = 3, Failed = 4 };
inline constexpr const char* kSocialErrorDomain = "services.social";

class SocialSdk {
 public:
  virtual ~SocialSdk() = default;

  virtual SocialSite site() const = 0;
  virtual bool isInstalled() const = 0;
  // Registers the app with the network at launch.
  virtual void registerApp(const std::string& /*appId*/) {}
  virtual void signIn(std::function<void(const foundation::Result<SocialAccount>&)> completion) = 0;
  virtual void signOut() {}
  // A URL that opened the app; true when it was this network's answer.
  virtual bool handleOpenURL(const std::string& /*url*/) { return false; }
  // The same, with the object that receives the request or response the URL carries.
  virtual bool handleOpenURL(const std::string& url, SocialApiDelegate& /*delegate*/) { return handleOpenURL(url); }

  // The process-wide SDK of a network (a LocalSocialSdk without test accounts, so "not
  // installed", unless the app or a test set another). Unknown gives nullptr.
  static std::shared_ptr<SocialSdk> shared(SocialSite site);
  static void setShared(SocialSite site, std::shared_ptr<SocialSdk> sdk);
  static void resetShared();
};

}  // namespace services
