#pragma once
// The hub of the social networks: registers their SDKs at launch, signs in through them
// (yielding the site parameters the server's sign-in wants), signs out, and hands URLs
// that open the application to them. Sign-in types are the share type numbers:
// 2 Weibo, 3 WeChat, 5 Facebook, 6 Twitter, 7 Line. Main queue; results arrive there.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/services/SocialSdk.h"

class KWLShareHelper {
 public:
  using LoginSuccess = std::function<void(const foundation::Value& siteParameters)>;
  // The SDK's error, or nullopt when the request could not be sent or nothing came back.
  using LoginFailure = std::function<void(const std::optional<foundation::Error>& error)>;

  static KWLShareHelper& shareInstance();

  void applicationDidFinishLaunchingWithOptions(const foundation::Value& launchOptions);
  // Refreshes the stored Weibo sign-in (type 2); other types do nothing.
  void refershLoginInfoWithType(std::int64_t type);
  void applicationDidBecomeActive();
  void applicationOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                          const foundation::Value& annotation);

  // Types 2, 3, 5, 6 (7 has no SDK here and fails); any other type calls neither block.
  void loginWithType(std::int64_t type, LoginSuccess success, LoginFailure failure);
  // Types 2, 5, 6 and 7 sign out of that network; other types do nothing.
  void logoutWithType(std::int64_t type, std::function<void()> success, std::function<void()> failure);

  // The site parameters of a network's account, as the server's sign-in takes them.
  // Weibo, Facebook and Twitter end at the first field without a value; WeChat leaves out
  // only the fields without a value.
  static foundation::Value siteParameters(const services::SocialAccount& account);

  int weiboRefreshCount() const { return weiboRefreshes_; }

 private:
  int weiboRefreshes_ = 0;
};
