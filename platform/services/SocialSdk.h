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

// What this app hands to a network's app or dialog: a web page or an image to a chat
// (WeChat's scene 0) or to Moments (scene 1), a text with a picture (Weibo), a link
// (Facebook's dialog, the compose sheet). Absent fields were not given.
struct SocialShareMessage {
  enum class Kind { Unknown = 0, WebPage, Image, Text, Link };
  Kind kind = Kind::Unknown;
  std::optional<std::string> title, description, pageURL, imageURL;
  std::string thumbData;  // encoded picture bytes of the preview, may be empty
  std::string imageData;  // encoded picture bytes of an image message, may be empty
  std::optional<std::string> thumbImageName;  // a resource picture used as the preview
  int scene = 0;
  std::optional<std::string> tag, extension, action;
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

  // Requests to the network's app. false when the app is missing or refuses the request;
  // otherwise the app answers later by opening this app with a URL (openURL below), whose
  // handleOpenURL(url, delegate) hands the delegate a response {"type": "auth" | "send",
  // "errCode": number (0 done, -2 cancelled), "code"?, "state"?}.
  virtual bool sendAuthRequest(const std::string& /*scope*/, const std::string& /*state*/) { return false; }
  virtual bool sendShareRequest(const SocialShareMessage& /*message*/) { return false; }
  // A dialog of the network or the system's compose sheet for it: completes on the main
  // queue with the dialog's results ({"postId"?}) or an error (cancelled, not installed).
  virtual bool canPresentShareDialog() const { return false; }
  virtual void presentShareDialog(const SocialShareMessage& /*message*/,
                                  std::function<void(const foundation::Result<foundation::Value>&)> completion);
  // The SDK's API client (Twitter's REST API): the Authorization header value that signs a
  // request of `method` to `url` with the form `parameters` for the signed-in account; an
  // error when the network signs nothing or no account is signed in.
  virtual foundation::Result<std::string> signedRequestAuthorization(const std::string& method, const std::string& url,
                                                                     const foundation::Value& parameters);

  // The system's way of opening this app with a URL (a network's app returning to it). The
  // app installs the receiver at start-up; openURL delivers on the main queue, and a URL with
  // no receiver is dropped.
  static void setURLReceiver(std::function<void(const std::string& url)> receiver);
  static void openURL(const std::string& url);

  // The process-wide SDK of a network (a LocalSocialSdk without test accounts, so "not
  // installed", unless the app or a test set another). Unknown gives nullptr.
  static std::shared_ptr<SocialSdk> shared(SocialSite site);
  static void setShared(SocialSite site, std::shared_ptr<SocialSdk> sdk);
  static void resetShared();
};

}  // namespace services
