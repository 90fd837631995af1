#pragma once
// The system's one contact with WeChat: registers the app with its SDK, shares a web page
// or an image to a chat (scene 0) or to Moments (scene 1), and signs the user in with
// WeChat or binds a WeChat account. Sign-in and binding run WeChat's OAuth flow: an
// authorization request carrying a fresh random state, the answer's code (answers whose
// state does not match the pending request are dropped), the code exchanged for a token at
// "/sns/oauth2/access_token" and the user read at "/sns/userinfo" over HTTP
// (KWLShareWebAPI), then the server parameters; a binding posts them to
// "/api/v4/bindOauth".
//
// The code exchange sends the app secret from this device. The secret is a setting of the
// variant (KWLAppKey), never in the source; the sounder design keeps it on the server and
// lets the server exchange the code, which the server contract does not offer yet.
//
// Each flow (sign-in, binding, share) keeps its own pair of blocks and calls exactly one of
// them once: a later request of the same kind answers the earlier one with a failure, and
// every failure of the flow (refused, cancelled, web call failed, "errcode" in a reply)
// reaches the failure block with an error.
//
// Threads: main queue, except shareWeChatTitle / sendWeChatTitle, which may be called on
// any thread (the hub's share queue): they download the thumbnail there and move to the
// main queue for the rest. Answers arrive on the main queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/services/SocialSdk.h"

namespace ui {
class Image;
}

class KWLShareWechatManager : public services::SocialApiDelegate {
 public:
  // Sign-in: the server parameters. Binding: the server's reply. Share: null.
  using Success = std::function<void(const foundation::Value&)>;
  using Failure = std::function<void(const std::optional<foundation::Error>&)>;

  static constexpr const char* kAuthScope = "snsapi_userinfo";
  static constexpr const char* kErrorDomain = "sharing.wechat";

  static KWLShareWechatManager& shareInstance();

  void registerApp();
  // Hands the URL to the SDK with this manager as the receiver of its answer.
  bool handleOpenURL(const std::string& url);
  bool wechatInstalled() const;

  void loginWeChatWithSuccess(Success success, Failure failure);
  void bindSuccess(Success success, Failure failure);

  // Type 3 shares to scene 0, type 4 to scene 1; any other type calls no block.
  void shareWeChatTitle(const std::optional<std::string>& title, const std::optional<std::string>& message,
                        const std::optional<std::string>& imageURL, const std::optional<std::string>& url,
                        unsigned long type, Success success, Failure failure);
  // A web page: the thumbnail is the 60 x 60 PNG of the image address, or "share_1".
  void sendWeChatTitle(const std::optional<std::string>& title, const std::optional<std::string>& message,
                       const std::optional<std::string>& imageURL, const std::optional<std::string>& url, int scene,
                       Success success, Failure failure);
  // An image (PNG bytes sent), with a thumbnail of at most 90 x 90 points.
  void sendWeChatImage(const std::optional<std::string>& title, const std::optional<std::string>& message,
                       const std::shared_ptr<const ui::Image>& image, int scene, Success success, Failure failure);
  // The image unchanged when it fits `limit`, else scaled to fit with its aspect kept.
  static std::shared_ptr<const ui::Image> thumbImageWithImage(const std::shared_ptr<const ui::Image>& image,
                                                              double limitWidth, double limitHeight);

  void onWechatReq(const foundation::Value& request);
  void onWechatResp(const foundation::Value& response);
  void onReq(const foundation::Value& request) override { onWechatReq(request); }
  void onResp(const foundation::Value& response) override { onWechatResp(response); }

  // Drops the OAuth values of the last flow (open id and tokens). Sign-out calls it.
  void forgetTokens();
  std::optional<std::string> openID() const { return openID_; }
  bool hasPendingAuthorization() const { return pendingAuth_.has_value(); }
  const std::string& pendingState() const;

  // Forgets every pending flow without answering (tests only).
  void resetForTesting();

 private:
  enum class AuthKind { Unknown = 0, Login, Bind };
  struct PendingAuth {
    AuthKind kind = AuthKind::Unknown;
    std::string state;
    Success success;
    Failure failure;
  };
  struct PendingShare {
    Success success;
    Failure failure;
  };

  void sendAuthReq(AuthKind kind, Success success, Failure failure);
  void sendMessage(services::SocialShareMessage message, Success success, Failure failure);
  void getAccessTokenWithCode(const std::string& code);
  void fetchUserInfo();
  void finishAuth(const foundation::Value& siteParameters);
  void failAuth(const foundation::Error& error);
  void shareSuccess();
  void shareFailure(const foundation::Error& error);

  std::optional<PendingAuth> pendingAuth_;
  std::uint64_t authGeneration_ = 0;  // a web reply of an earlier flow is dropped
  std::optional<PendingShare> pendingShare_;
  std::optional<std::string> openID_, accessToken_, refreshToken_;
  double expiresAt_ = 0;
};
