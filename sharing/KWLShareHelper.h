#pragma once
// The hub of the social networks: registers their SDKs at launch, hands URLs that open
// the application to them, signs in and out through the network's manager, and shares one
// content to a network. Types are the share type numbers (KWLShareType.h): sign-in 2, 3,
// 5, 6, 7; sign-out 2, 5, 6, 7; shares 2 to 7. A type an operation does not handle does
// nothing and calls no block.
//
// Every sign-out forgets the networks' tokens (forgetSocialTokens), whatever the type.
// Threads: main queue. A share runs its downloads on the serial share queue
// "com.qtx.qtx" and the managers answer on the main queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/services/SocialSdk.h"

class KWLShareKvs;
namespace ui {
class ViewController;
}

class KWLShareHelper {
 public:
  using LoginSuccess = std::function<void(const foundation::Value& siteParameters)>;
  // The error of the network or of the flow; nullopt when there was nothing more to say.
  using LoginFailure = std::function<void(const std::optional<foundation::Error>& error)>;
  using ShareSuccess = std::function<void(const foundation::Value&)>;
  using ShareFailure = std::function<void(const std::optional<foundation::Error>&)>;

  static KWLShareHelper& shareInstance();

  // Facebook, then WeChat, then Weibo.
  void applicationDidFinishLaunchingWithOptions(const foundation::Value& launchOptions);
  // Weibo, then WeChat, then Facebook's answer.
  bool applicationOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                          const foundation::Value& annotation);
  void applicationDidBecomeActive();
  // Type 2 reads the stored Weibo refresh token into refreshToken(); other types do nothing.
  void refershLoginInfoWithType(std::int64_t type);
  const std::optional<std::string>& refreshToken() const { return refreshToken_; }

  void loginWithType(std::int64_t type, LoginSuccess success, LoginFailure failure);
  void logoutWithType(std::int64_t type, std::function<void()> success, std::function<void()> failure);
  // Drops every network's OAuth tokens from memory and the keychain. Sign-out calls it.
  void forgetSocialTokens();

  // The content for the type from the share texts, shared without blocks.
  void shareContent(const std::shared_ptr<KWLShareKvs>& kvs, unsigned long type,
                    const std::shared_ptr<ui::ViewController>& viewController);
  void shareWithType(unsigned long type, const std::shared_ptr<ui::ViewController>& viewController,
                     const std::optional<std::string>& contentURL, const std::optional<std::string>& contentTitle,
                     const std::optional<std::string>& imageURLString,
                     const std::optional<std::string>& contentDescription, ShareSuccess success, ShareFailure failure);
  bool wechatInstalled() const;

  // The server parameters of a network's account (kwl_siteParameters).
  static foundation::Value siteParameters(const services::SocialAccount& account);

 private:
  std::optional<std::string> refreshToken_;
};
